// Finding the terminal's entry: the places terminfo looks in and their
// order, on directories made for each case, and what is no entry there;
// what comes of the TERM values people have; and values nobody should be
// able to abuse.
#include "console/posix/posix_terminfo.h"
#include "support/compiled_terminfo.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

namespace fs = std::filesystem;

// Also what readTerminfo falls back on when it finds no usable entry.
constexpr TerminalCapabilities Xterm{.erasesInCurrentColor = true, .erasesCharacters = true};
constexpr TerminalCapabilities ScreenLike{.erasesInCurrentColor = false, .erasesCharacters = false};
// What the entry to be found says, unlike any other here.
constexpr TerminalCapabilities FoundEntry{.erasesInCurrentColor = true, .erasesCharacters = false};

// As much of a file as terminfo reads: an entry must lie within it.
constexpr std::size_t LargestEntry = 32769;

// What stands at a place in the case's directories: the entry to be found
// (as it is, or padded to the largest size an entry has, or far past it),
// another entry (one running past that size too), or something that is no
// usable entry; a terminal there is a link to a pseudo-terminal with a line
// typed ahead.
enum class Kind {
    Found,
    FoundAtTheLimit,
    FoundPadded,
    // Reads differently from the entry to be found, so a lookup that takes it by mistake fails the
    // comparison.
    Decoy,
    TooLarge,
    // A sound entry for a terminal that prints on paper. It ends the search with no result,
    // whereas a broken entry is passed over.
    Printing,
    Broken,
    Directory,
    Fifo,
    // A sound entry with its permissions taken away, so opening it fails for anyone but root.
    Unreadable,
    Terminal
};

// Ends in a line feed because a terminal in its usual line mode has nothing to read until the line
// is complete.
constexpr std::string_view TypedAhead = "typed ahead\n";

struct Placed {
    std::string path; // under the case's root
    Kind kind;
};

// A set of files to lay out and the variables to search with. The expected result is the first
// usable entry, or nothing if the search ends without one.
struct LookupCase {
    const char* name;
    std::vector<Placed> placed;
    // "@" stands for the case's root.
    std::string terminfo{};
    std::string home{};
    std::string terminfoDirs{};
    // Lies under the case's root, so the entries installed on the machine cannot change a result.
    std::vector<std::string> systemDirectories{"@/system"};
    std::optional<TerminalCapabilities> expected;
    std::string term = "vt-test"; // its hexadecimal directory is 76
};

// Gives each case a fresh directory of its own, fills it through place(), and removes it
// afterwards together with any pseudo-terminal opened for it.
class LookupTest : public ::testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in this very string, so it holds the real directory name
        // afterwards.
        std::string pattern = (fs::temp_directory_path() / "kalmentro-terminfo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override
    {
        // Both stay at -1 unless the case placed a terminal.
        for (const int descriptor : {master_, terminal_}) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
        }
        std::error_code ignored;
        // The calls that take an error code do not throw, so a failed cleanup cannot hide the
        // result of the test. An unreadable file needs no special care: removing it takes rights
        // on its directory, not on the file.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    // Replaces each "@", not just a leading one, so a list such as "@/d2:@/d1" gets the root in
    // both of its elements.
    [[nodiscard]] std::string rooted(std::string_view text) const
    {
        std::string out;
        for (const char character : text) {
            out += character == '@' ? root_.string() : std::string(1, character);
        }
        return out;
    }

    void place(const Placed& placed)
    {
        const fs::path path = root_ / placed.path;
        fs::create_directories(path.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before its permissions change or the lookup reads it.
        const auto write = [&path](const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };
        switch (placed.kind) {
        case Kind::Decoy:
            write(terminfoWith(false, false).bytes());
            break;
        case Kind::Found:
            write(terminfoWith(true, false).bytes());
            break;
        case Kind::FoundAtTheLimit:
            // Zero bytes after the tables do no harm: the entry is still sound, and the file is
            // exactly as long as the part that is read.
            write(padded(terminfoWith(true, false), LargestEntry));
            break;
        case Kind::FoundPadded:
            // A mebibyte, about 32 times what is read. The tables still lie within the first part,
            // so the size of the file alone must not rule the entry out.
            write(padded(terminfoWith(true, false), 1 << 20));
            break;
        case Kind::TooLarge:
            // Here the tables themselves run one byte too far, to 32770, so the entry cannot be
            // read whole and the search must go on.
            write(endingAt(terminfoWith(false, false, ExtendedTerminfoMagic), LargestEntry + 1));
            break;
        case Kind::Printing: {
            CompiledTerminfo printing = terminfoWith(true, false);
            // The flag is the one difference from the entry to be found, so it alone accounts for
            // the search ending.
            printing.booleans[7] = 1; // hc
            write(printing.bytes());
            break;
        }
        case Kind::Broken:
            write("\x1a\x01\xff\xff not an entry");
            break;
        case Kind::Directory:
            fs::create_directories(path);
            break;
        case Kind::Fifo:
            // Nobody writes to it, so a plain blocking open for reading would wait for ever; the
            // lookup has to get past it without waiting.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::Unreadable:
            write(terminfoWith(false, false).bytes());
            // Comes after the write, which needs the permissions taken away here.
            fs::permissions(path, fs::perms::none);
            break;
        case Kind::Terminal:
            // Must come first, since the link's target is the name of the terminal opened here.
            openTerminal();
            fs::create_symlink(::ptsname(master_), path);
            break;
        }
    }

    // Lengthens the bytes with zeros. The size must not be below the entry's own, or resize would
    // cut the entry off.
    static std::string padded(const CompiledTerminfo& entry, std::size_t size)
    {
        std::string bytes = entry.bytes();
        bytes.resize(size, '\0');
        return bytes;
    }

    // The entry with an extended part whose table ends at `size` bytes.
    static std::string endingAt(CompiledTerminfo entry, std::size_t size)
    {
        // Built twice: the first part is there to be measured with the rest of the entry, and the
        // second is given the number of bytes still lacking. If the first came to 300 bytes,
        // reaching 32770 would take 32470 more. A size below the measured length would wrap round,
        // as the subtraction is unsigned.
        entry.extended = soundExtendedPart();
        entry.extended = soundExtendedPart(size - entry.bytes().size());
        return entry.bytes();
    }

    // A pseudo-terminal, as the program's own, with a line typed ahead into
    // it and waiting to be read.
    void openTerminal()
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        // Access has to be granted and the lock released before the other side can be opened.
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        // Non-blocking, so that looking for what is left returns at once when the line has been
        // taken, instead of waiting for more.
        terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(terminal_, 0);
        ASSERT_EQ(::write(master_, TypedAhead.data(), TypedAhead.size()), static_cast<ssize_t>(TypedAhead.size()));
        // Waits up to five seconds for the line to arrive. If the lookup ran before it did, there
        // would be nothing for it to take and the check afterwards would prove little.
        pollfd waiting{.fd = terminal_, .events = POLLIN, .revents = 0};
        ASSERT_EQ(::poll(&waiting, 1, 5000), 1) << "the typed line never reached the terminal";
    }

    // What is left to read on the terminal.
    [[nodiscard]] std::string leftOnTheTerminal() const
    {
        std::array<char, 64> left{};
        // Nothing to read and a failed read both give an empty text, which differs from the typed
        // line and so fails the check. The buffer is far larger than the line's 12 bytes.
        const ssize_t got = ::read(terminal_, left.data(), left.size());
        return got > 0 ? std::string(left.data(), static_cast<std::size_t>(got)) : std::string();
    }

    fs::path root_;
    // Stays open for the whole test, because closing this side would hang up the other.
    int master_ = -1;
    int terminal_ = -1;
};

// Lays out the files, puts the root into the variables, and runs the lookup on these values rather
// than on the environment, so the cases do not depend on how the tests were started.
TEST_P(LookupTest, FindsTheFirstUsableEntryInTerminfosOrder)
{
    const LookupCase& c = GetParam();
    for (const Placed& placed : c.placed) {
        // Root passes the permission check, so the file would be read after all and the case would
        // test something else.
        if (placed.kind == Kind::Unreadable && ::geteuid() == 0) {
            GTEST_SKIP() << "root reads any file";
        }
        place(placed);
    }
    const std::string terminfo = rooted(c.terminfo);
    const std::string home = rooted(c.home);
    const std::string terminfoDirs = rooted(c.terminfoDirs);
    std::vector<std::string> system;
    for (const std::string& directory : c.systemDirectories) {
        system.push_back(rooted(directory));
    }
    // Views into the strings above, which must therefore stay unchanged and alive until the lookup
    // returns.
    const std::vector<std::string_view> systemViews(system.begin(), system.end());
    EXPECT_EQ(
        findTerminfoEntry(c.term, {.terminfo = terminfo, .home = home, .terminfoDirs = terminfoDirs}, systemViews),
        c.expected);
    // True just for the case that placed a terminal. The right entry is not enough there: the
    // lookup must also have left the typed line unread.
    if (terminal_ >= 0) {
        EXPECT_EQ(leftOnTheTerminal(), TypedAhead) << "the terminal in the entry's place was read";
    }
}

// The order is TERMINFO, .terminfo in the home directory, TERMINFO_DIRS, then the system's
// directories. A decoy stands where a wrong order would find it first. In "@/none::@/d" the empty
// element puts the system's directories before d, so the decoy in d is not reached. In
// NameThatIsAPath a plain joining of directory, first character and name would give
// "@/t/v/./../v/vt-test", which leads to the entry placed there; finding nothing shows that such a
// name is refused.
INSTANTIATE_TEST_SUITE_P(
    Places, LookupTest,
    ::testing::Values(
        LookupCase{
            .name = "Terminfo", .placed = {{"t/v/vt-test", Kind::Found}}, .terminfo = "@/t", .expected = FoundEntry},
        LookupCase{.name = "HomeDotTerminfo",
                   .placed = {{"h/.terminfo/v/vt-test", Kind::Found}},
                   .home = "@/h",
                   .expected = FoundEntry},
        LookupCase{.name = "TerminfoDirs",
                   .placed = {{"d2/v/vt-test", Kind::Found}},
                   .terminfoDirs = "@/d1:@/d2",
                   .expected = FoundEntry},
        LookupCase{.name = "SystemDirectories",
                   .placed = {{"s2/v/vt-test", Kind::Found}},
                   .systemDirectories = {"@/s1", "@/s2"},
                   .expected = FoundEntry},
        LookupCase{.name = "HexadecimalDirectory",
                   .placed = {{"t/76/vt-test", Kind::Found}},
                   .terminfo = "@/t",
                   .expected = FoundEntry},
        LookupCase{.name = "LetterBeforeHexadecimal",
                   .placed = {{"t/v/vt-test", Kind::Found}, {"t/76/vt-test", Kind::Decoy}},
                   .terminfo = "@/t",
                   .expected = FoundEntry},
        LookupCase{.name = "TerminfoBeforeHome",
                   .placed = {{"t/v/vt-test", Kind::Found}, {"h/.terminfo/v/vt-test", Kind::Decoy}},
                   .terminfo = "@/t",
                   .home = "@/h",
                   .expected = FoundEntry},
        LookupCase{.name = "HomeBeforeTerminfoDirs",
                   .placed = {{"h/.terminfo/v/vt-test", Kind::Found}, {"d/v/vt-test", Kind::Decoy}},
                   .home = "@/h",
                   .terminfoDirs = "@/d",
                   .expected = FoundEntry},
        LookupCase{.name = "TerminfoDirsInTheirOrder",
                   .placed = {{"d1/v/vt-test", Kind::Decoy}, {"d2/v/vt-test", Kind::Found}},
                   .terminfoDirs = "@/d2:@/d1",
                   .expected = FoundEntry},
        LookupCase{.name = "TerminfoDirsBeforeTheSystem",
                   .placed = {{"d/v/vt-test", Kind::Found}, {"system/v/vt-test", Kind::Decoy}},
                   .terminfoDirs = "@/d",
                   .expected = FoundEntry},
        LookupCase{.name = "EmptyElementStandsForTheSystem",
                   .placed = {{"system/v/vt-test", Kind::Found}, {"d/v/vt-test", Kind::Decoy}},
                   .terminfoDirs = "@/none::@/d",
                   .expected = FoundEntry},
        LookupCase{.name = "LeadingEmptyElement",
                   .placed = {{"system/v/vt-test", Kind::Found}, {"d/v/vt-test", Kind::Decoy}},
                   .terminfoDirs = ":@/d",
                   .expected = FoundEntry},
        LookupCase{.name = "NoVariables", .placed = {{"system/v/vt-test", Kind::Found}}, .expected = FoundEntry},
        LookupCase{.name = "NoHome",
                   .placed = {{"system/v/vt-test", Kind::Found}},
                   .terminfo = "@/t",
                   .terminfoDirs = "@/d",
                   .expected = FoundEntry},
        LookupCase{.name = "NowhereToBeFound",
                   .placed = {{"system/v/vt-other", Kind::Found}},
                   .terminfo = "@/t",
                   .home = "@/h",
                   .terminfoDirs = "@/d",
                   .expected = std::nullopt},
        LookupCase{.name = "BrokenEntryIsPassedOver",
                   .placed = {{"t/v/vt-test", Kind::Broken}, {"system/v/vt-test", Kind::Found}},
                   .terminfo = "@/t",
                   .expected = FoundEntry},
        LookupCase{.name = "OnlyABrokenEntry",
                   .placed = {{"t/v/vt-test", Kind::Broken}},
                   .terminfo = "@/t",
                   .expected = std::nullopt},
        LookupCase{.name = "PrintingTerminalEndsTheSearch",
                   .placed = {{"t/v/vt-test", Kind::Printing}, {"system/v/vt-test", Kind::Found}},
                   .terminfo = "@/t",
                   .expected = std::nullopt},
        LookupCase{.name = "DirectoryWhereTheFileShouldBe",
                   .placed = {{"t/v/vt-test", Kind::Directory}, {"system/v/vt-test", Kind::Found}},
                   .terminfo = "@/t",
                   .expected = FoundEntry},
        LookupCase{.name = "FifoWhereTheFileShouldBe",
                   .placed = {{"t/v/vt-test", Kind::Fifo}, {"system/v/vt-test", Kind::Found}},
                   .terminfo = "@/t",
                   .expected = FoundEntry},
        LookupCase{.name = "TerminalWhereTheFileShouldBe",
                   .placed = {{"t/v/vt-test", Kind::Terminal}, {"system/v/vt-test", Kind::Found}},
                   .terminfo = "@/t",
                   .expected = FoundEntry},
        LookupCase{.name = "EntryOfTheLargestSize",
                   .placed = {{"t/v/vt-test", Kind::FoundAtTheLimit}, {"system/v/vt-test", Kind::Decoy}},
                   .terminfo = "@/t",
                   .expected = FoundEntry},
        LookupCase{.name = "EntryPaddedFarPastTheLargestSize",
                   .placed = {{"t/v/vt-test", Kind::FoundPadded}, {"system/v/vt-test", Kind::Decoy}},
                   .terminfo = "@/t",
                   .expected = FoundEntry},
        LookupCase{.name = "EntryRunningPastTheLargestSize",
                   .placed = {{"t/v/vt-test", Kind::TooLarge}, {"system/v/vt-test", Kind::Found}},
                   .terminfo = "@/t",
                   .expected = FoundEntry},
        LookupCase{.name = "UnreadableFile",
                   .placed = {{"t/v/vt-test", Kind::Unreadable}, {"system/v/vt-test", Kind::Found}},
                   .terminfo = "@/t",
                   .expected = FoundEntry},
        LookupCase{.name = "PathTooLongForTheBuffer",
                   .placed = {{"system/v/vt-test", Kind::Found}},
                   .terminfo = "@/" + std::string(5000, 'x'),
                   .expected = FoundEntry},
        LookupCase{.name = "NameThatIsAPath",
                   .placed = {{"t/v/vt-test", Kind::Found}},
                   .terminfo = "@/t/v",
                   .expected = std::nullopt,
                   .term = "../v/vt-test"}),
    [](const auto& test) { return std::string(test.param.name); });

// The TERM values people have, read through the environment from the
// system's own entries, and values nobody should be able to abuse.
struct TermCase {
    const char* name;
    std::string term;
    // There is always a value to expect, as readTerminfo answers with a fallback where the lookup
    // above gives nothing.
    TerminalCapabilities expected;
};

// These cases read the entries installed on the machine, so they need the named terminals to be
// present there.
class TerminfoTest : public ::testing::TestWithParam<TermCase> {};

TEST_P(TerminfoTest, ReadsTheEntryOrAssumesAnXtermCompatibleTerminal)
{
    const TermCase& c = GetParam();
    EXPECT_EQ(readTerminfo(c.term.c_str()), c.expected);
}

// The two paths and the hidden name point towards the entry for screen, whose capabilities differ
// from the fallback; getting the fallback shows that they were not followed. The non-ASCII name is
// written in two pieces because the e after \xa9 would otherwise be read as another hexadecimal
// digit.
INSTANTIATE_TEST_SUITE_P(Names, TerminfoTest,
                         ::testing::Values(TermCase{"Xterm256", "xterm-256color", Xterm},
                                           TermCase{"LinuxConsole", "linux", Xterm},
                                           TermCase{"GnuScreen", "screen", ScreenLike},
                                           TermCase{"Tmux", "tmux-256color", ScreenLike},
                                           TermCase{"Vt100", "vt100", ScreenLike}, TermCase{"Empty", "", Xterm},
                                           TermCase{"NoEntry", "no-such-terminal", Xterm},
                                           TermCase{"VeryLong", std::string(100000, 'x'), Xterm},
                                           TermCase{"RelativePath", "../../../lib/terminfo/s/screen", Xterm},
                                           TermCase{"AbsolutePath", "/lib/terminfo/s/screen", Xterm},
                                           TermCase{"HiddenName", ".screen", Xterm},
                                           TermCase{"NonAscii",
                                                    "scr\xc3\xa9"
                                                    "en",
                                                    Xterm},
                                           TermCase{"ControlCharacters", "screen\n\x1b[2J", Xterm}),
                         [](const auto& test) { return std::string(test.param.name); });

// A null pointer is what getenv gives for a variable that is not set, so it has to be accepted
// like an empty name.
TEST(TerminfoTest, NoTermAssumesAnXtermCompatibleTerminal) { EXPECT_EQ(readTerminfo(nullptr), Xterm); }

// An entry that exists but holds garbage, found through TERMINFO.
TEST(TerminfoTest, ABrokenEntryAssumesAnXtermCompatibleTerminal)
{
    const std::filesystem::path directory = std::filesystem::temp_directory_path() / "kalmentro-terminfo-test";
    // Entries lie in a directory named after their first letter, so "broken" is looked for under
    // b.
    std::filesystem::create_directories(directory / "b");
    constexpr std::string_view Garbage = "\x1a\x01\xff\xff not an entry";
    // The temporary stream closes here, so the bytes are in the file before the lookup opens it.
    std::ofstream(directory / "b" / "broken", std::ios::binary) << Garbage;
    ::setenv("TERMINFO", directory.c_str(), 1);
    // Kept in a variable so that the environment and the directory are put in order before the
    // result is checked.
    const TerminalCapabilities found = readTerminfo("broken");
    ::unsetenv("TERMINFO");
    std::filesystem::remove_all(directory);
    EXPECT_EQ(found, Xterm);
}

} // namespace
} // namespace kalmentro

// Every terminfo entry installed on this machine, entries damaged in one
// string each or in what follows their standard capabilities, and real
// entries cut short, found and read by the program's own lookup and reader,
// against what libtinfo makes of the same name.
#include "console/posix/posix_terminfo.h"
#include "support/compiled_terminfo.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

// Last: term.h defines macros with common names (lines, columns, ...).
#include <term.h>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

namespace fs = std::filesystem;

// Every name in the system's directories, in their one-letter and
// hexadecimal subdirectories: files and symbolic links alike.
std::set<std::string> installedNames()
{
    std::set<std::string> names;
    for (const std::string_view directory : SystemTerminfoDirectories) {
        std::error_code error;
        for (const auto& subdirectory : fs::directory_iterator(directory, error)) {
            if (!subdirectory.is_directory() || subdirectory.path().filename().string().size() > 2) {
                continue;
            }
            for (const auto& file : fs::directory_iterator(subdirectory)) {
                if (file.is_regular_file() || file.is_symlink()) {
                    names.insert(file.path().filename().string());
                }
            }
        }
    }
    return names;
}

// What libtinfo says; nothing when setupterm refuses the entry (it refuses
// generic line types and printing terminals too).
std::optional<TerminalCapabilities> libtinfoSays(const std::string& name)
{
    int status = 0;
    const bool setUp = ::setupterm(name.c_str(), STDOUT_FILENO, &status) == 0 && status == 1;
    std::optional<TerminalCapabilities> said;
    if (setUp) {
        const char* ech = ::tigetstr("ech"); // null absent, (char*)-1 not a string
        said = TerminalCapabilities{
            .erasesInCurrentColor = ::tigetflag("bce") > 0,
            .erasesCharacters =
                ech != nullptr && ech != reinterpret_cast<const char*>(-1), // NOLINT(performance-no-int-to-ptr)
        };
    }
    // A refused printing terminal is still set up, and would leak.
    if (cur_term != nullptr) {
        ::del_curterm(cur_term);
        cur_term = nullptr;
    }
    return said;
}

std::string_view variable(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view{} : std::string_view(value);
}

TEST(TerminfoAgreementTest, EveryInstalledEntryReadsAsLibtinfoReadsIt)
{
    // The places libtinfo looks in too.
    const TerminfoVariables variables{
        .terminfo = variable("TERMINFO"), .home = variable("HOME"), .terminfoDirs = variable("TERMINFO_DIRS")};
    int compared = 0;
    int refused = 0;
    int withBce = 0;
    int withoutEch = 0;
    for (const std::string& name : installedNames()) {
        const std::optional<TerminalCapabilities> expected = libtinfoSays(name);
        EXPECT_EQ(findTerminfoEntry(name, variables, SystemTerminfoDirectories), expected) << name;
        ++compared;
        refused += expected ? 0 : 1;
        withBce += expected && expected->erasesInCurrentColor ? 1 : 0;
        withoutEch += expected && !expected->erasesCharacters ? 1 : 0;
    }
    std::printf("held %d entries against libtinfo: %d refused by both, %d with bce, %d without ech\n", compared,
                refused, withBce, withoutEch);
    EXPECT_GE(compared, 1000) << "too few entries installed to hold the reader against libtinfo";
}

// An entry with one bad string offset: terminfo takes that one string as
// missing and keeps the rest of the entry.
struct DamagedCase {
    const char* name; // the entry's name too
    std::function<void(CompiledTerminfo&)> damage;
    TerminalCapabilities expected;
    bool screenLike = false; // neither bce nor ech before the damage, else both
};

// Entries made for a case in a directory of their own, with TERMINFO and
// TERMINFO_DIRS as they were once the case is done.
class MadeEntries {
protected:
    void makeRoot()
    {
        std::string pattern = (fs::temp_directory_path() / "kalmentro-damaged-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (auto& [name, value] : saved_) {
            if (const char* set = std::getenv(name)) {
                value = set;
            }
        }
    }
    void removeRoot()
    {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // The file `directory`/n/`name` (under the root) with these bytes.
    [[nodiscard]] fs::path write(const std::string& directory, const std::string& name, const std::string& bytes) const
    {
        const fs::path folder = root_ / directory / name.substr(0, 1);
        fs::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return root_ / directory;
    }

    fs::path root_;

private:
    std::array<std::pair<const char*, std::optional<std::string>>, 2> saved_{
        {{"TERMINFO", std::nullopt}, {"TERMINFO_DIRS", std::nullopt}}};
};

class DamagedEntryTest : public ::testing::TestWithParam<DamagedCase>, protected MadeEntries {
protected:
    void SetUp() override { makeRoot(); }
    void TearDown() override { removeRoot(); }
};

TEST_P(DamagedEntryTest, ReadsAsLibtinfoReadsIt)
{
    const DamagedCase& c = GetParam();
    const std::string name = c.name;
    CompiledTerminfo entry = terminfoWith(!c.screenLike, !c.screenLike);
    entry.names = name + "|damaged in one string";
    c.damage(entry);
    const fs::path directory = write("", name, entry.bytes());

    ::setenv("TERMINFO", directory.c_str(), 1);
    EXPECT_EQ(libtinfoSays(name), c.expected) << "libtinfo";
    EXPECT_EQ(findTerminfoEntry(name, {.terminfo = directory.native(), .home = {}, .terminfoDirs = {}}, {}), c.expected)
        << "the program";
}

constexpr TerminalCapabilities Both{.erasesInCurrentColor = true, .erasesCharacters = true};
constexpr TerminalCapabilities BceOnly{.erasesInCurrentColor = true, .erasesCharacters = false};
constexpr TerminalCapabilities ScreenLike{.erasesInCurrentColor = false, .erasesCharacters = false};

// The entry's table is "\e[Z\0\e[%p1%dX\0", 13 bytes: cbt (string 0) at 0,
// ech (string 37) at 4.
constexpr std::size_t Cbt = 0;
constexpr std::size_t Ech = 37;
constexpr int TableSize = 13;

// ech first in the table, and cbt after it without its NUL.
void cbtUnterminated(CompiledTerminfo& entry)
{
    using namespace std::string_literals;
    entry.table = "\x1b[%p1%dX\0\x1b[Z"s;
    if (entry.offsets[Ech] >= 0) {
        entry.offsets[Ech] = 0;
    }
    entry.offsets[Cbt] = 9;
}

INSTANTIATE_TEST_SUITE_P(
    OneBadOffset, DamagedEntryTest,
    ::testing::Values(DamagedCase{"EchPastTheTable", [](auto& e) { e.offsets[Ech] = 200; }, BceOnly},
                      DamagedCase{"EchFarPastTheTable", [](auto& e) { e.offsets[Ech] = 30000; }, BceOnly},
                      DamagedCase{"EchAtTheTableEnd", [](auto& e) { e.offsets[Ech] = TableSize; }, BceOnly},
                      DamagedCase{"EchNegative", [](auto& e) { e.offsets[Ech] = -3; }, BceOnly},
                      DamagedCase{"EchMostNegative", [](auto& e) { e.offsets[Ech] = -32768; }, BceOnly},
                      DamagedCase{"EchUnterminated", [](auto& e) { e.table.pop_back(); }, BceOnly},
                      DamagedCase{"CbtPastTheTable", [](auto& e) { e.offsets[Cbt] = 200; }, Both},
                      DamagedCase{"CbtAtTheTableEnd", [](auto& e) { e.offsets[Cbt] = TableSize; }, Both},
                      DamagedCase{"CbtNegative", [](auto& e) { e.offsets[Cbt] = -3; }, Both},
                      DamagedCase{"CbtUnterminated", cbtUnterminated, Both},
                      DamagedCase{"UnusedStringPastTheTable", [](auto& e) { e.offsets[5] = 200; }, Both},
                      // As GNU screen's entry: still without bce.
                      DamagedCase{"ScreenLikeCbtPastTheTable", [](auto& e) { e.offsets[Cbt] = 200; }, ScreenLike, true},
                      DamagedCase{"ScreenLikeCbtNegative", [](auto& e) { e.offsets[Cbt] = -3; }, ScreenLike, true},
                      DamagedCase{"ScreenLikeCbtUnterminated", cbtUnterminated, ScreenLike, true}),
    [](const auto& test) { return std::string(test.param.name); });

// An entry in the first place looked in (TERMINFO), with a sound entry of
// the same name, unlike it, in the next (TERMINFO_DIRS): more string
// offsets than terminfo's bound, an extended part that terminfo finds
// damaged, or an entry running past the bytes terminfo reads refuses the
// whole entry, and the search goes on to the next; anything else keeps the
// entry, padding far past those bytes too.
struct WholeEntryCase {
    const char* name;              // the entry's name too
    TerminalCapabilities expected; // Kept or Next
    // The file: the entry followed by an extended part with this header and
    // what follows it, or as `file` makes it from the entry.
    std::array<int, 5> header{};
    std::string rest{};
    std::string (*file)(CompiledTerminfo&) = nullptr;
    int magic = LegacyTerminfoMagic;
};

// The entry's own capabilities, and the next entry's.
constexpr TerminalCapabilities Kept = Both;
constexpr TerminalCapabilities Next = ScreenLike;

class WholeEntryTest : public ::testing::TestWithParam<WholeEntryCase>, protected MadeEntries {
protected:
    void SetUp() override { makeRoot(); }
    void TearDown() override { removeRoot(); }
};

TEST_P(WholeEntryTest, ReadsAsLibtinfoReadsIt)
{
    const WholeEntryCase& c = GetParam();
    const std::string name = c.name;
    CompiledTerminfo entry = terminfoWith(true, true, c.magic);
    entry.names = name + "|made for its case";
    if (c.file == nullptr) {
        entry.extended = extendedPart(c.header, c.rest);
    }
    const fs::path first = write("first", name, c.file == nullptr ? entry.bytes() : c.file(entry));
    CompiledTerminfo next = terminfoWith(false, false);
    next.names = name + "|the next in the search";
    const fs::path second = write("next", name, next.bytes());

    ::setenv("TERMINFO", first.c_str(), 1);
    ::setenv("TERMINFO_DIRS", second.c_str(), 1);
    EXPECT_EQ(libtinfoSays(name), c.expected) << "libtinfo";
    EXPECT_EQ(findTerminfoEntry(name, {.terminfo = first.native(), .home = {}, .terminfoDirs = second.native()}, {}),
              c.expected)
        << "the program";
}

// Room for whatever a header below asks for, within the bytes read.
const std::string Zeros(30000, '\0');

// As much of a file as terminfo reads, and of an entry's names.
constexpr std::size_t LargestEntry = 32769;
constexpr std::size_t LongestNames = 512;

std::string paddedTo(const CompiledTerminfo& entry, std::size_t size)
{
    std::string bytes = entry.bytes();
    bytes.resize(size, '\0');
    return bytes;
}

// With a sound extended part whose table ends at `size` bytes.
std::string endingAt(CompiledTerminfo& entry, std::size_t size)
{
    entry.extended = soundExtendedPart();
    entry.extended = soundExtendedPart(size - entry.bytes().size());
    return entry.bytes();
}

// Each string has an offset and its text in the table, as tic writes
// them; each capability has a name's offset, here all to one name after the
// strings' text, where libtinfo looks for the names.
std::string offsetsAndName(std::size_t strings)
{
    std::string offsets;
    std::string table;
    for (std::size_t i = 0; i < strings; ++i) {
        appendSigned16(offsets, static_cast<int>(table.size()));
        table += std::string("X\0", 2);
    }
    return offsets + std::string(strings * 2, '\0') + table + std::string("N\0", 2);
}

INSTANTIATE_TEST_SUITE_P(
    ExtendedPart, WholeEntryTest,
    ::testing::Values(
        WholeEntryCase{
            .name = "Sound", .expected = Kept, .header = {1, 0, 0, 1, 3}, .rest = soundExtendedPart().substr(10)},
        WholeEntryCase{.name = "HeaderCutShort",
                       .expected = Kept,
                       .file =
                           [](CompiledTerminfo& e) {
                               e.extended = extendedPart({1, 1, 1, 1, 1}, {}).substr(0, 9);
                               return e.bytes();
                           }},
        WholeEntryCase{.name = "HeaderAlone", .expected = Next, .header = {1, 0, 0, 0, 0}},
        WholeEntryCase{.name = "NoPositiveNumber", .expected = Kept, .header = {-1, 0, 0, 0, -1}, .rest = Zeros},
        WholeEntryCase{.name = "BooleansMinusOne", .expected = Next, .header = {-1, 1, 0, 0, 0}, .rest = Zeros},
        WholeEntryCase{.name = "NumbersMinusOne", .expected = Next, .header = {1, -1, 0, 0, 0}, .rest = Zeros},
        WholeEntryCase{.name = "StringsMinusOne", .expected = Next, .header = {1, 0, -1, 0, 0}, .rest = Zeros},
        WholeEntryCase{.name = "TableUseMinusOne", .expected = Next, .header = {0, 0, 0, -1, 1}, .rest = Zeros},
        WholeEntryCase{.name = "TableSizeMinusOne", .expected = Next, .header = {1, 0, 0, 1, -1}, .rest = Zeros},
        WholeEntryCase{.name = "Booleans32767", .expected = Next, .header = {32767, 0, 0, 0, 0}, .rest = Zeros},
        WholeEntryCase{.name = "Numbers32767", .expected = Next, .header = {0, 32767, 0, 0, 0}, .rest = Zeros},
        WholeEntryCase{.name = "Strings32767", .expected = Next, .header = {0, 0, 32767, 0, 0}, .rest = Zeros},
        WholeEntryCase{.name = "TableUse32767", .expected = Next, .header = {0, 0, 0, 32767, 0}, .rest = Zeros},
        WholeEntryCase{.name = "TableSize32767", .expected = Next, .header = {0, 0, 0, 0, 32767}, .rest = Zeros},
        // The legacy format's bound is 4096; the other format's, 32768.
        WholeEntryCase{.name = "TableUseAtTheLegacyBound", .expected = Next, .header = {0, 0, 0, 4096, 0}},
        WholeEntryCase{.name = "TableUseAtTheLegacyBoundExtendedNumbers",
                       .expected = Kept,
                       .header = {0, 0, 0, 4096, 0},
                       .magic = ExtendedTerminfoMagic},
        WholeEntryCase{.name = "StringsAndNamesBelowTheLegacyBound",
                       .expected = Kept,
                       .header = {0, 0, 1023, 0, 2048},
                       .rest = offsetsAndName(1023)},
        WholeEntryCase{.name = "StringsAndNamesAtTheLegacyBound",
                       .expected = Next,
                       .header = {0, 0, 1024, 0, 2050},
                       .rest = offsetsAndName(1024)},
        WholeEntryCase{.name = "BooleansCutShort", .expected = Next, .header = {5, 0, 0, 0, 0}, .rest = "\1\1\1"},
        WholeEntryCase{.name = "TableCutShort",
                       .expected = Next,
                       .header = {1, 0, 0, 1, 3},
                       .rest = soundExtendedPart().substr(10, 6)}),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(
    StandardPart, WholeEntryTest,
    ::testing::Values(
        WholeEntryCase{.name = "StringsBelowTheLegacyBound",
                       .expected = Kept,
                       .file = [](CompiledTerminfo& e) { return (e.offsets.resize(2047, -1), e.bytes()); }},
        WholeEntryCase{.name = "StringsAtTheLegacyBound",
                       .expected = Next,
                       .file = [](CompiledTerminfo& e) { return (e.offsets.resize(2048, -1), e.bytes()); }},
        WholeEntryCase{.name = "StringsAtTheLegacyBoundExtendedNumbers",
                       .expected = Kept,
                       .file = [](CompiledTerminfo& e) { return (e.offsets.resize(2048, -1), e.bytes()); },
                       .magic = ExtendedTerminfoMagic},
        // Only 512 bytes of names are read, whatever the header says; the rest follows them.
        WholeEntryCase{.name = "NamesSaidToBeLongerThanRead",
                       .expected = Kept,
                       .file =
                           [](CompiledTerminfo& e) {
                               e.names.resize(LongestNames - 1, 'n');
                               return withHeaderField(e.bytes(), TerminfoHeaderField::NamesSize, 600);
                           }}),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Size, WholeEntryTest,
    ::testing::Values(WholeEntryCase{.name = "PaddedToTheBytesRead",
                                     .expected = Kept,
                                     .file = [](CompiledTerminfo& e) { return paddedTo(e, LargestEntry); }},
                      WholeEntryCase{.name = "PaddedFarPastTheBytesRead",
                                     .expected = Kept,
                                     .file = [](CompiledTerminfo& e) { return paddedTo(e, 1 << 20); }},
                      WholeEntryCase{.name = "EndingAtTheBytesRead",
                                     .expected = Kept,
                                     .file = [](CompiledTerminfo& e) { return endingAt(e, LargestEntry); },
                                     .magic = ExtendedTerminfoMagic},
                      WholeEntryCase{.name = "EndingPastTheBytesRead",
                                     .expected = Next,
                                     .file = [](CompiledTerminfo& e) { return endingAt(e, LargestEntry + 1); },
                                     .magic = ExtendedTerminfoMagic}),
    [](const auto& test) { return std::string(test.param.name); });

// Real entries, legacy and extended, cut at every length, each cut read as
// libtinfo reads it: cuts in the extended part refuse the entry too.
class CutEntryAgreementTest : public ::testing::TestWithParam<const char*>, protected MadeEntries {
protected:
    void SetUp() override { makeRoot(); }
    void TearDown() override { removeRoot(); }
};

TEST_P(CutEntryAgreementTest, EveryCutReadsAsLibtinfoReadsIt)
{
    const std::string name = GetParam();
    std::optional<std::string> entry;
    for (const std::string_view directory : SystemTerminfoDirectories) {
        if (!entry) {
            entry = fileContents(std::string(directory) + "/" + name[0] + "/" + name);
        }
    }
    ASSERT_TRUE(entry) << "no entry for " << name << " on this machine";
    // Under a name of its own, which the system's directories do not hold.
    const std::string cutName = "cut-" + name;
    int refused = 0;
    for (std::size_t length = 0; length <= entry->size(); ++length) {
        const fs::path directory = write("", cutName, entry->substr(0, length));
        ::setenv("TERMINFO", directory.c_str(), 1);
        const std::optional<TerminalCapabilities> expected = libtinfoSays(cutName);
        ASSERT_EQ(findTerminfoEntry(cutName, {.terminfo = directory.native(), .home = {}, .terminfoDirs = {}}, {}),
                  expected)
            << "cut at " << length << " of " << entry->size();
        refused += expected ? 0 : 1;
    }
    EXPECT_GT(refused, 12);
    EXPECT_LT(refused, static_cast<int>(entry->size()));
}

INSTANTIATE_TEST_SUITE_P(Entries, CutEntryAgreementTest, ::testing::Values("screen", "xterm-256color"));

} // namespace
} // namespace kalmentro

// Every terminfo entry installed on this machine, and entries damaged in
// one string each, found and read by the program's own lookup and reader,
// against what libtinfo makes of the same name.
#include "console/posix/posix_terminfo.h"
#include "support/compiled_terminfo.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>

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

class DamagedEntryTest : public ::testing::TestWithParam<DamagedCase> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kalmentro-damaged-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        const char* terminfo = std::getenv("TERMINFO");
        if (terminfo != nullptr) {
            savedTerminfo_ = terminfo;
        }
    }
    void TearDown() override
    {
        if (savedTerminfo_) {
            ::setenv("TERMINFO", savedTerminfo_->c_str(), 1);
        } else {
            ::unsetenv("TERMINFO");
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
    std::optional<std::string> savedTerminfo_;
};

TEST_P(DamagedEntryTest, ReadsAsLibtinfoReadsIt)
{
    const DamagedCase& c = GetParam();
    const std::string name = c.name;
    CompiledTerminfo entry = terminfoWith(!c.screenLike, !c.screenLike);
    entry.names = name + "|damaged in one string";
    c.damage(entry);
    fs::create_directories(root_ / name.substr(0, 1));
    std::ofstream(root_ / name.substr(0, 1) / name, std::ios::binary) << entry.bytes();

    ::setenv("TERMINFO", root_.c_str(), 1);
    EXPECT_EQ(libtinfoSays(name), c.expected) << "libtinfo";
    EXPECT_EQ(findTerminfoEntry(name, {.terminfo = root_.native(), .home = {}, .terminfoDirs = {}}, {}), c.expected)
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

} // namespace
} // namespace kalmentro

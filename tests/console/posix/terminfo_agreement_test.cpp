// Every terminfo entry installed on this machine, found and read by the
// program's own lookup and reader, against what libtinfo makes of the same
// name.
#include "console/posix/posix_terminfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>

// Last: term.h defines macros with common names (lines, columns, ...).
#include <term.h>

namespace kalmentro {
namespace {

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

} // namespace
} // namespace kalmentro

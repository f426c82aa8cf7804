// What the terminal's description makes of the encoder's capabilities, for
// the TERM values people have and for values nobody should be able to abuse.
#include "console/posix/posix_terminfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace kalmentro {
namespace {

constexpr TerminalCapabilities Xterm{.erasesInCurrentColor = true, .erasesCharacters = true};
constexpr TerminalCapabilities ScreenLike{.erasesInCurrentColor = false, .erasesCharacters = false};

struct TermCase {
    const char* name;
    std::string term;
    TerminalCapabilities expected;
};

class TerminfoTest : public ::testing::TestWithParam<TermCase> {};

TEST_P(TerminfoTest, ReadsTheEntryOrAssumesAnXtermCompatibleTerminal)
{
    const TermCase& c = GetParam();
    EXPECT_EQ(readTerminfo(c.term.c_str(), STDOUT_FILENO), c.expected);
}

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

TEST(TerminfoTest, NoTermAssumesAnXtermCompatibleTerminal) { EXPECT_EQ(readTerminfo(nullptr, STDOUT_FILENO), Xterm); }

// An entry that exists but holds garbage, found through TERMINFO.
TEST(TerminfoTest, ABrokenEntryAssumesAnXtermCompatibleTerminal)
{
    const std::filesystem::path directory = std::filesystem::temp_directory_path() / "kalmentro-terminfo-test";
    std::filesystem::create_directories(directory / "b");
    constexpr std::string_view Garbage = "\x1a\x01\xff\xff not an entry";
    std::ofstream(directory / "b" / "broken", std::ios::binary) << Garbage;
    ::setenv("TERMINFO", directory.c_str(), 1);
    const TerminalCapabilities found = readTerminfo("broken", STDOUT_FILENO);
    ::unsetenv("TERMINFO");
    std::filesystem::remove_all(directory);
    EXPECT_EQ(found, Xterm);
}

} // namespace
} // namespace kalmentro

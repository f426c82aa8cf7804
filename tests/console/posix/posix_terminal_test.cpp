// The POSIX terminal in-process, on a pseudo-terminal of the test's own:
// the modes it sets, read from the other side, and what it does when the
// system refuses it.
#include "console/posix/posix_terminal.h"

#include <gtest/gtest.h>

#include <optional>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace kalmentro {
namespace {

class PosixTerminalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(::tcgetattr(master, &found), 0);
        terminal.emplace(slave, slave);
    }

    void TearDown() override
    {
        terminal.reset();
        for (const int descriptor : {master, slave}) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
        }
    }

    [[nodiscard]] termios modesNow() const
    {
        termios modes{};
        EXPECT_EQ(::tcgetattr(master, &modes), 0);
        return modes;
    }

    int master = -1;
    int slave = -1;
    termios found{};
    std::optional<PosixTerminal> terminal;
    Screen model;
};

TEST_F(PosixTerminalTest, TheBreakKeyFlushesNothingAndNoOtherKeyIsASignal)
{
    terminal->open(model);
    const termios raw = modesNow();
    EXPECT_EQ(raw.c_lflag & (ISIG | NOFLSH), ISIG | NOFLSH) << "output not yet shown stays";
    EXPECT_EQ(raw.c_cc[VQUIT], 0x1c);
    EXPECT_EQ(raw.c_cc[VINTR], _POSIX_VDISABLE);
    EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
#ifdef VSTATUS
    EXPECT_EQ(raw.c_cc[VSTATUS], _POSIX_VDISABLE) << "Ctrl+T prints no status line";
#endif
    terminal->close();
    const termios back = modesNow();
    EXPECT_EQ(back.c_lflag, found.c_lflag);
    EXPECT_EQ(std::string(std::begin(back.c_cc), std::end(back.c_cc)),
              std::string(std::begin(found.c_cc), std::end(found.c_cc)));
}

// A terminal whose other side has gone (the slave hung up) takes no modes.
TEST_F(PosixTerminalTest, ModesThatCannotBeGivenBackAreReportedOnStandardError)
{
    terminal->open(model);
    ::close(master);
    master = -1;
    ::testing::internal::CaptureStderr();
    terminal->close();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("kalmentro: cannot give the terminal its modes back: "), std::string::npos) << said;
}

} // namespace
} // namespace kalmentro

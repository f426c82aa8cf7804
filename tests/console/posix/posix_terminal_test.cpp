// The POSIX terminal in-process, on a pseudo-terminal of the test's own:
// the modes it sets, read from the other side, and what it does when the
// system refuses it.
#include "console/posix/posix_terminal.h"

#include "console/posix/posix_signals.h"

#include "kit/pty_child.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <pty.h>
#include <string>
#include <sys/time.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kalmentro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

// No key makes a signal: the break key's byte is the program's own.
TEST_F(PosixTerminalTest, NoKeyIsASignalAndTheModesComeBack)
{
    terminal->open(model);
    EXPECT_EQ(modesNow().c_lflag & ISIG, 0U);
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

// The last two, as the end asked for stays asked for in this process: an
// end that comes just before a write, the terminal's queue full, does not
// leave the write waiting for the terminal. It reads again after a while all
// the same.
TEST_F(PosixTerminalTest, AnEndAskedForJustBeforeAWriteToATerminalThatReadsNothingCutsTheWriteShort)
{
    terminal->open(model);
    kit::fillOutputQueue(master);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (const auto until = Clock::now() + 10s; !done && Clock::now() < until;) {
            std::this_thread::sleep_for(10ms);
        }
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        std::array<char, 4096> sink{};
        while (!done) {
            if (::read(master, sink.data(), sink.size()) <= 0) {
                std::this_thread::sleep_for(1ms);
            }
        }
    });
    ::raise(SIGTERM);
    terminal->show({ScreenChange::Kind::Taken});
    const auto start = Clock::now();
    EXPECT_FALSE(terminal->flush());
    const auto waited = Clock::now() - start;
    done = true;
    reader.join();
    EXPECT_LT(waited, 5s) << "the write waited for the terminal";
}

// More ends asked for while the give-back waits for a terminal that reads
// nothing leave its write tick as it is, each cutting short a write entered
// just after the one before.
TEST_F(PosixTerminalTest, EndsAskedForWhileTheGiveBackWaitsLeaveItsWriteTick)
{
    terminal->open(model);
    terminal->show({ScreenChange::Kind::Taken});
    ASSERT_TRUE(terminal->flush());
    kit::fillOutputQueue(master);
    ::raise(SIGTERM);
    itimerval during{};
    std::thread asker([&] {
        ASSERT_TRUE(kit::waitWithoutReading([] { return kit::isWriting(::getpid()); }, 10s));
        for (int end = 0; end < 2; ++end) {
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(50ms);
        }
        ::getitimer(ITIMER_REAL, &during);
    });
    terminal->close(); // the give-back, in the write until its patience ends
    asker.join();
    EXPECT_EQ(during.it_interval.tv_sec, 0);
    EXPECT_EQ(during.it_interval.tv_usec, std::chrono::microseconds(signals::WriteTick).count()) << "the tick";
}

} // namespace
} // namespace kalmentro

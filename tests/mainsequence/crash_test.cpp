// A fatal signal at any moment, whatever the terminal does: the process
// ends in bounded time with the keyboard's modes back, and the terminal,
// once it reads again, has its cursor, no scrolling region and its own
// colours.
#include "kit/pty_child.h"

#include "support/given_back.h"
#include "support/printers.h"
#include "support/screen_marks.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using kit::PtyChild;
using testing::SectionOnePrompt;
using testing::TitlePause;
using namespace std::chrono_literals;

// A process still there after this has hung: the give-back waits about a
// second at most.
constexpr std::chrono::milliseconds EndBound = 2s;

// With the terminal's queue full, the keys typed make the program write,
// and it waits there, blocked in the write or polling for room.
void stallOn(PtyChild& session, std::string_view keys)
{
    const std::uint64_t calls = session.io().writeCalls;
    session.fillOutputQueue();
    session.type(keys);
    ASSERT_TRUE(
        kit::waitWithoutReading([&] { return kit::isWriting(session.pid()) || session.io().writeCalls > calls; }));
}

// The title's pause taken: the program waits to write the introduction.
void stallAtTheNextScreen(PtyChild& session)
{
    ASSERT_TRUE(session.waitForText(TitlePause));
    stallOn(session, " ");
}

struct FatalSignal {
    const char* name;
    int number;
    bool nonBlocking = false;   // the terminal's descriptors as some parents leave them
    bool outputStopped = false; // by tcflow, not resumed until the process has gone
};

const FatalSignal fatalSignals[] = {
    {"Sigsegv", SIGSEGV},
    {"Sigabrt", SIGABRT},
    {"Sigbus", SIGBUS},
    {"Sigill", SIGILL},
    {"Sigfpe", SIGFPE},
    {"SigabrtNonBlocking", SIGABRT, true},
    {"SigabrtWithOutputStopped", SIGABRT, false, true},
    {"SigusrWithOutputStopped", SIGUSR1, false, true},
};

// The terminal reads nothing until the process has gone: what it had yet
// to read is thrown away, and the give-back waits for it alone. Output
// stopped is resumed for it.
class StalledTerminalCrashTest : public ::testing::TestWithParam<FatalSignal> {};

TEST_P(StalledTerminalCrashTest, EndsTheProcessInBoundedTimeWithTheTerminalGivenBack)
{
    const FatalSignal& fatal = GetParam();
    PtyChild session(kit::kalmentroCommand(), {.nonBlocking = fatal.nonBlocking});
    if (fatal.outputStopped) {
        ASSERT_TRUE(session.waitForText(TitlePause));
        session.stopOutput(PtyChild::OutputStop::Tcflow);
        session.type(" ");
        ASSERT_TRUE(kit::waitWithoutReading([&] { return kit::isWriting(session.pid()); }));
    } else {
        ASSERT_NO_FATAL_FAILURE(stallAtTheNextScreen(session));
    }
    session.signal(fatal.number);
    EXPECT_EQ(session.waitForExitUnread(EndBound), 128 + fatal.number) << "still running";
    EXPECT_TRUE(kit::sameModes(session.modesNow(), session.modesBefore())) << "the terminal's modes";
    if (fatal.outputStopped) {
        session.resumeOutput(PtyChild::OutputStop::Tcflow);
    }
    EXPECT_EQ(session.waitForExit(), 128 + fatal.number);
    expectScreenGivenBack(session.screen());
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminalCrashTest, ::testing::ValuesIn(fatalSignals),
                         [](const auto& test) { return std::string(test.param.name); });

// The shell after the crash reads the terminal as it did before: it blocks
// again, where the give-back made it not block for a while.
TEST(StalledTerminalCrashTest, LeavesTheTerminalBlockingForTheShell)
{
    kit::Command command = kit::kalmentroCommand();
    const std::vector<std::string> shell{"sh", "-c", R"("$@"; read line; echo "read $line")", "sh"};
    command.arguments.insert(command.arguments.begin(), shell.begin(), shell.end());
    PtyChild session{command};
    ASSERT_TRUE(session.waitForText(TitlePause));
    const pid_t program = kit::firstChildOf(session.pid()).value();
    session.fillOutputQueue();
    session.type(" ");
    ASSERT_TRUE(kit::waitWithoutReading([&] { return kit::isWriting(program); }));
    ::kill(program, SIGABRT);
    ASSERT_TRUE(kit::waitWithoutReading([&] { return !kit::processState(program); }, EndBound)) << "still running";
    session.readUntilQuiet(100ms);
    session.type("typed\r");
    EXPECT_TRUE(session.waitForText("read typed")) << session.screen().text();
}

// The moments a crash can come while the terminal reads nothing; it reads
// again a little later, while the process still waits for it.
struct CrashMoment {
    const char* name;
    kit::PtyOptions options;
    std::function<void(PtyChild&)> reach; // returns with the program waiting to write
    Position cursor;                      // where the give-back leaves it
};

const CrashMoment crashMoments[] = {
    // An end asked for: the ordinary give-back waits with its patience.
    {"DuringTheGiveBack",
     {},
     [](PtyChild& s) {
         stallAtTheNextScreen(s);
         s.signal(SIGTERM);
         std::this_thread::sleep_for(200ms);
     },
     Position{1, 1}},
    {"DuringTheFirstFlush",
     {.held = true},
     [](PtyChild& s) {
         s.fillOutputQueue();
         s.start();
         ASSERT_TRUE(kit::waitWithoutReading([&] { return kit::isWriting(s.pid()); }));
     },
     Position{1, 1}},
    // A typed letter's echo: the cursor goes where the model's text ends,
    // the echo included, then to the blank row below for the prompt.
    {"InTheMiddleOfAFlush",
     {},
     [](PtyChild& s) {
         ASSERT_TRUE(s.waitForText(TitlePause));
         s.type("  ab");
         ASSERT_TRUE(s.waitForText(std::string(SectionOnePrompt) + "ab"));
         stallOn(s, "c");
     },
     Position{25, 1}},
};

class CrashMomentTest : public ::testing::TestWithParam<CrashMoment> {};

TEST_P(CrashMomentTest, GivesTheTerminalBackOnceItReadsAgain)
{
    const CrashMoment& moment = GetParam();
    PtyChild session(kit::kalmentroCommand(), moment.options);
    ASSERT_NO_FATAL_FAILURE(moment.reach(session));
    session.signal(SIGABRT);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(session.waitForExit(), 128 + SIGABRT);
    EXPECT_EQ(session.screen().cursor(), moment.cursor);
    expectScreenGivenBack(session.screen());
}

INSTANTIATE_TEST_SUITE_P(Moments, CrashMomentTest, ::testing::ValuesIn(crashMoments),
                         [](const auto& test) { return std::string(test.param.name); });

// A screen that is a terminal of its own, not the keyboard's: the program
// cannot throw away what it has yet to read, so a redraw queues behind it.
class SeparateScreen {
public:
    SeparateScreen()
    {
        winsize size{};
        size.ws_col = ScreenColumns;
        size.ws_row = ScreenRows;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty");
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        termios modes{};
        ::tcgetattr(slave_, &modes);
        modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR); // as the program has it on its own terminal
        ::tcsetattr(slave_, TCSANOW, &modes);
    }
    SeparateScreen(const SeparateScreen&) = delete;
    SeparateScreen& operator=(const SeparateScreen&) = delete;
    ~SeparateScreen()
    {
        for (const int descriptor : {master_, slave_}) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
        }
    }

    [[nodiscard]] int slave() const { return slave_; }
    // Once the child holds it: the output ends when the child has gone.
    void closeSlave()
    {
        ::close(slave_);
        slave_ = -1;
    }

    // Reads until the condition holds, the output ends or the time is up.
    bool readUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kit::Patience)
    {
        const auto deadline = kit::Clock::now() + limit;
        while (!condition()) {
            if (kit::Clock::now() >= deadline) {
                return false;
            }
            pollfd readable{master_, POLLIN, 0};
            ::poll(&readable, 1, 10);
            if (!readSome(65536)) {
                return condition();
            }
        }
        return true;
    }
    // Up to so many bytes; false once the output has ended.
    bool readSome(std::size_t most)
    {
        std::array<char, 65536> buffer{};
        const ssize_t count = ::read(master_, buffer.data(), std::min(most, buffer.size()));
        if (count > 0) {
            screen_.feed({buffer.data(), static_cast<std::size_t>(count)});
        }
        return count > 0 || (count < 0 && errno == EAGAIN);
    }
    void fillOutputQueue() const { kit::fillOutputQueue(master_); }

    [[nodiscard]] kit::Emulator& screen() { return screen_; }

private:
    int master_ = -1;
    int slave_ = -1;
    kit::Emulator screen_;
};

// Suspended by SIGTSTP, the screen is given back; nobody could continue a
// process group orphaned as this one is, so it goes on at once and redraws.
// The redraw is cut short with the screen taken again and part of it read.
TEST(CrashMomentTest, DuringTheRedrawAfterAContinueGivesTheTerminalBackOnceItReadsAgain)
{
    SeparateScreen screen;
    PtyChild session(kit::kalmentroCommand(), {.inherited = {{screen.slave(), STDOUT_FILENO}}});
    screen.closeSlave();
    ASSERT_TRUE(screen.readUntil([&] { return screen.screen().text().find(TitlePause) != std::string::npos; }));
    session.type("  ab");
    const std::string typed = std::string(SectionOnePrompt) + "ab";
    ASSERT_TRUE(screen.readUntil([&] { return screen.screen().row(24) == typed; }));
    // Room for the give-back, not for the redraw.
    screen.fillOutputQueue();
    screen.readSome(64);
    session.signal(SIGTSTP);
    ASSERT_TRUE(kit::waitWithoutReading([&] { return kit::isWriting(session.pid()); }));
    session.signal(SIGABRT);
    std::this_thread::sleep_for(200ms);
    screen.readUntil([] { return false; }, EndBound); // to the end of the output, the process gone
    EXPECT_EQ(session.waitForExit(), 128 + SIGABRT);
    EXPECT_EQ(screen.screen().cursor(), (Position{25, 1}));
    expectScreenGivenBack(screen.screen());
}

} // namespace
} // namespace kalmentro

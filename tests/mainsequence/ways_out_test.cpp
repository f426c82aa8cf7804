// Every way a run can end, through the built program in a pseudo-terminal:
// the terminal must come back as it was found, whatever happened.
#include "kit/pty_child.h"
#include "kit/run_keys.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using kit::PtyChild;
using namespace std::chrono_literals;

constexpr std::string_view TitlePause = "PRESS ANY KEY TO CONTINUE";
constexpr std::string_view SectionOnePrompt = "Which would your reaction most likely be (A-E)? >";

// Where the run stands when it is ended.
enum class Stage { Start, AtTitlePause, InAnswerEntry };

bool reach(PtyChild& session, Stage stage)
{
    switch (stage) {
    case Stage::Start:
        return true;
    case Stage::AtTitlePause:
        return session.waitForText(TitlePause);
    case Stage::InAnswerEntry:
        if (!session.waitForText(TitlePause)) {
            return false;
        }
        session.type("  ab");
        return session.waitForText(std::string(SectionOnePrompt) + "ab");
    }
    return false;
}

struct WayOut {
    const char* name;
    kit::Keyboard keyboard;
    Stage stage;
    std::function<void(PtyChild&)> end;
    int status;             // the exit status; 128 + the signal for a death by signal
    bool modesCanBeChecked; // not when the terminal itself has gone
    std::string_view stillShown;
    // Where the cursor is left: the output position, as a normal end leaves
    // it (below the pause's line, after the typed answer).
    std::optional<Position> cursor;
};

constexpr Position BelowTitlePause{24, 1};
constexpr Position AfterTypedAnswer{24, static_cast<int>(SectionOnePrompt.size()) + 3};

void breakKey(PtyChild& session) { session.type("\x1c"); }

const WayOut waysOut[] = {
    {"NormalEnd", kit::Keyboard::Terminal, Stage::Start,
     [](PtyChild& s) {
         s.waitForRawMode();
         s.type(kit::runKeys(kit::AllA));
     },
     0, true, "(52 possible)", std::nullopt},
    {"BreakKeyInAnswerEntry", kit::Keyboard::Terminal, Stage::InAnswerEntry, breakKey, 0, true, ">ab",
     AfterTypedAnswer},
    {"BreakKeyAtAPauseAndAKey", kit::Keyboard::Terminal, Stage::AtTitlePause,
     [](PtyChild& s) {
         breakKey(s);
         s.type("x");
     },
     0, true, TitlePause, BelowTitlePause},
    {"Sigint", kit::Keyboard::Terminal, Stage::InAnswerEntry, [](PtyChild& s) { s.signal(SIGINT); }, 0, true, ">ab",
     AfterTypedAnswer},
    {"Sigquit", kit::Keyboard::Terminal, Stage::InAnswerEntry, [](PtyChild& s) { s.signal(SIGQUIT); }, 0, true, ">ab",
     AfterTypedAnswer},
    {"SigtermAtAPause", kit::Keyboard::Terminal, Stage::AtTitlePause, [](PtyChild& s) { s.signal(SIGTERM); }, 0, true,
     TitlePause, BelowTitlePause},
    {"Sighup", kit::Keyboard::Terminal, Stage::InAnswerEntry, [](PtyChild& s) { s.signal(SIGHUP); }, 0, true, ">ab",
     AfterTypedAnswer},
    {"TerminalGone", kit::Keyboard::Terminal, Stage::InAnswerEntry, [](PtyChild& s) { s.hangUp(); }, 0, false, "",
     std::nullopt},
    {"Sigsegv", kit::Keyboard::Terminal, Stage::InAnswerEntry, [](PtyChild& s) { s.signal(SIGSEGV); }, 128 + SIGSEGV,
     true, ">ab", AfterTypedAnswer},
    {"Sigabrt", kit::Keyboard::Terminal, Stage::AtTitlePause, [](PtyChild& s) { s.signal(SIGABRT); }, 128 + SIGABRT,
     true, TitlePause, BelowTitlePause},
    {"PipedInputEnds", kit::Keyboard::Pipe, Stage::Start,
     [](PtyChild& s) {
         s.type("x\ny\nc\n");
         s.endInput();
     },
     0, true, "What is your answer? (A-D)  >", Position{20, 30}},
    {"DevNullInput", kit::Keyboard::Null, Stage::Start, [](PtyChild&) {}, 0, true, TitlePause, BelowTitlePause},
};

class WaysOutTest : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOutTest, GiveTheTerminalBackAsItWasFound)
{
    const WayOut& way = GetParam();
    PtyChild session(kit::kalmentroCommand(), {.keyboard = way.keyboard});
    ASSERT_TRUE(reach(session, way.stage));
    way.end(session);
    EXPECT_EQ(session.waitForExit(), way.status);
    if (way.modesCanBeChecked) {
        EXPECT_TRUE(kit::sameModes(session.modesNow(), session.modesBefore())) << "the terminal's modes";
        EXPECT_TRUE(session.screen().cursorVisible());
        if (way.cursor) {
            EXPECT_EQ(session.screen().cursor(), *way.cursor);
        }
        EXPECT_NE(session.screen().text().find(way.stillShown), std::string::npos) << session.screen().text();
        // The whole screen scrolls again: a line feed on row 25 moves row 2 up to row 1.
        const std::string row2 = session.screen().row(2);
        session.screen().feed("\x1b[25H\n");
        EXPECT_EQ(session.screen().row(1), row2);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WaysOutTest, ::testing::ValuesIn(waysOut),
                         [](const auto& test) { return std::string(test.param.name); });

constexpr bool Sanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
    __has_feature(address_sanitizer);
#else
    false;
#endif

// Too few descriptors left for the pipe that signals wake the program
// through: it says why and ends before it has taken anything.
TEST(UnusableTerminalTest, WithoutItsWakePipeTheRunEndsAtOnceAndSaysWhy)
{
    if (Sanitized || std::getenv("KALMENTRO_TEST_WRAPPER") != nullptr) {
        GTEST_SKIP() << "the sanitizers and valgrind need descriptors of their own";
    }
    kit::Command command = kit::kalmentroCommand();
    // Descriptors 0 to 2 and one more, for the libraries and the terminal's description.
    const std::vector<std::string> limited{"sh", "-c",
                                           R"(exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 4; exec "$@")", "sh"};
    command.arguments.insert(command.arguments.begin(), limited.begin(), limited.end());
    PtyChild session{command};
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_TRUE(kit::sameModes(session.modesNow(), session.modesBefore())) << "the terminal's modes";
    EXPECT_EQ(session.screen().row(1), "kalmentro: cannot catch the signals: Too many open files");
    EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << "the screen was taken";
}

// The program started with some of descriptors 0 to 2 closed. With no
// keyboard or no screen the run ends at once, as at the end of input, and
// leaves the terminal alone; none of the program's own descriptors is
// taken for a closed one.
struct ClosedDescriptors {
    const char* name;
    const char* closing; // the shell's redirections
    bool runs;           // the questionnaire is shown and answered all the same
};

const ClosedDescriptors closedDescriptors[] = {
    {"Keyboard", "<&-", false},     {"Screen", ">&-", false},      {"KeyboardAndScreen", "<&- >&-", false},
    {"All", "<&- >&- 2>&-", false}, {"ErrorOutput", "2>&-", true},
};

class ClosedDescriptorTest : public ::testing::TestWithParam<ClosedDescriptors> {};

TEST_P(ClosedDescriptorTest, EndTheRunAtOnceOrRunItWithTheTerminalGivenBack)
{
    kit::Command command = kit::kalmentroCommand();
    const std::vector<std::string> closing{"sh", "-c", std::string(R"(exec "$@" )") + GetParam().closing, "sh"};
    command.arguments.insert(command.arguments.begin(), closing.begin(), closing.end());
    PtyChild session{command};
    if (GetParam().runs) {
        ASSERT_TRUE(session.waitForRawMode());
        session.type(kit::runKeys(kit::AllA));
    }
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_TRUE(kit::sameModes(session.modesNow(), session.modesBefore())) << "the terminal's modes";
    if (GetParam().runs) {
        EXPECT_EQ(session.screen().row(1), "Your score from this questionairre:   48  (52 possible)");
        EXPECT_TRUE(session.screen().cursorVisible());
    } else {
        EXPECT_EQ(session.output(), "") << "the terminal was touched";
    }
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedDescriptorTest, ::testing::ValuesIn(closedDescriptors),
                         [](const auto& test) { return std::string(test.param.name); });

// Redraws forced, with nothing read, until the program's writes no longer
// get through (a byte may still trickle in as a signal interrupts the
// write): it is blocked in a write to a terminal that has stopped reading.
bool stallOutput(PtyChild& session)
{
    constexpr int Rounds = 50;
    constexpr std::uint64_t Trickle = 2 * static_cast<std::uint64_t>(Rounds);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint64_t before = session.io().bytesWritten;
        for (int round = 0; round < Rounds; ++round) {
            session.signal(SIGWINCH);
            std::this_thread::sleep_for(2ms);
        }
        if (session.io().bytesWritten - before < Trickle) {
            return true;
        }
    }
    return false;
}

// Restoring the modes needs no output: a terminate ends the run in bounded
// time even when the screen cannot be given back, whether the write blocks
// or the program waits for the terminal to take more.
class StalledTerminalTest : public ::testing::TestWithParam<bool> {};

TEST_P(StalledTerminalTest, ATerminateEndsTheRunWithTheModesGivenBack)
{
    PtyChild session(kit::kalmentroCommand(), {.nonBlocking = GetParam()});
    ASSERT_TRUE(session.waitForText(TitlePause));
    ASSERT_TRUE(stallOutput(session));
    session.signal(SIGTERM);
    EXPECT_EQ(session.waitForExitUnread(5s), 0) << "still running";
    EXPECT_TRUE(kit::sameModes(session.modesNow(), session.modesBefore())) << "the terminal's modes";
}

INSTANTIATE_TEST_SUITE_P(Writes, StalledTerminalTest, ::testing::Values(false, true),
                         [](const auto& test) { return std::string(test.param ? "NonBlocking" : "Blocking"); });

} // namespace
} // namespace kalmentro

// Every way a run can end, through the built program in a pseudo-terminal:
// the terminal must come back as it was found, whatever happened.
#include "console/terminal.h"
#include "kit/pty_child.h"
#include "kit/run_keys.h"

#include "support/given_back.h"
#include "support/printers.h"
#include "support/screen_marks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using kit::PtyChild;
using testing::SectionOnePrompt;
using testing::TitlePause;
using namespace std::chrono_literals;

// Where the run stands when it is ended.
enum class Stage { Start, AtTitlePause, InAnswerEntry, AtEnlargeLine };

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
    case Stage::AtEnlargeLine:
        return session.waitForText("Please enlarge the window");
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
    // Where the cursor is left for the shell's prompt: on a line of its own,
    // as a normal end leaves it, where the row below the text is blank
    // (below the pause's line, below the typed answer, below the enlarge
    // line); otherwise the output position.
    std::optional<Position> cursor;
    WindowSize window{ScreenColumns, ScreenRows};
};

constexpr Position BelowTitlePause{24, 1};
constexpr Position BelowTypedAnswer{25, 1};
constexpr Position BelowOneRow{2, 1};

void breakKey(PtyChild& session) { session.type("\x1c"); }

// The window made too small mid-run: the break key at the line that asks for
// a larger one.
void breakKeyInASmallerWindow(PtyChild& session, WindowSize size, std::string_view shown)
{
    session.resize(size.columns, size.rows);
    session.screen().resize(size.rows, size.columns);
    ASSERT_TRUE(session.waitForText(shown)) << session.screen().text();
    breakKey(session);
}

const WayOut waysOut[] = {
    {"NormalEnd", kit::Keyboard::Terminal, Stage::Start,
     [](PtyChild& s) {
         s.waitForRawMode();
         s.type(kit::runKeys(kit::AllA));
     },
     0, true, "(52 possible)", std::nullopt},
    {"BreakKeyInAnswerEntry", kit::Keyboard::Terminal, Stage::InAnswerEntry, breakKey, 0, true, ">ab",
     BelowTypedAnswer},
    {"BreakKeyAtAPauseAndAKey", kit::Keyboard::Terminal, Stage::AtTitlePause,
     [](PtyChild& s) {
         breakKey(s);
         s.type("x");
     },
     0, true, TitlePause, BelowTitlePause},
    {"Sigint", kit::Keyboard::Terminal, Stage::InAnswerEntry, [](PtyChild& s) { s.signal(SIGINT); }, 0, true, ">ab",
     BelowTypedAnswer},
    {"Sigquit", kit::Keyboard::Terminal, Stage::InAnswerEntry, [](PtyChild& s) { s.signal(SIGQUIT); }, 0, true, ">ab",
     BelowTypedAnswer},
    {"SigtermAtAPause", kit::Keyboard::Terminal, Stage::AtTitlePause, [](PtyChild& s) { s.signal(SIGTERM); }, 0, true,
     TitlePause, BelowTitlePause},
    {"Sighup", kit::Keyboard::Terminal, Stage::InAnswerEntry, [](PtyChild& s) { s.signal(SIGHUP); }, 0, true, ">ab",
     BelowTypedAnswer},
    {"TerminalGone", kit::Keyboard::Terminal, Stage::InAnswerEntry, [](PtyChild& s) { s.hangUp(); }, 0, false, "",
     std::nullopt},
    {"Sigsegv", kit::Keyboard::Terminal, Stage::InAnswerEntry, [](PtyChild& s) { s.signal(SIGSEGV); }, 128 + SIGSEGV,
     true, ">ab", BelowTypedAnswer},
    {"Sigabrt", kit::Keyboard::Terminal, Stage::AtTitlePause, [](PtyChild& s) { s.signal(SIGABRT); }, 128 + SIGABRT,
     true, TitlePause, BelowTitlePause},
    // Signals the program has no use for end it as they would, after the give-back.
    {"Sigusr1", kit::Keyboard::Terminal, Stage::InAnswerEntry, [](PtyChild& s) { s.signal(SIGUSR1); }, 128 + SIGUSR1,
     true, ">ab", BelowTypedAnswer},
    {"Sigxcpu", kit::Keyboard::Terminal, Stage::InAnswerEntry, [](PtyChild& s) { s.signal(SIGXCPU); }, 128 + SIGXCPU,
     true, ">ab", BelowTypedAnswer},
    {"RealTimeSignal", kit::Keyboard::Terminal, Stage::AtTitlePause, [](PtyChild& s) { s.signal(SIGRTMIN + 3); },
     128 + SIGRTMIN + 3, true, TitlePause, BelowTitlePause},
    {"PipedInputEnds", kit::Keyboard::Pipe, Stage::Start,
     [](PtyChild& s) {
         s.type("x\ny\nc\n");
         s.endInput();
     },
     0, true, "What is your answer? (A-D)  >", Position{21, 1}},
    {"DevNullInput", kit::Keyboard::Null, Stage::Start, [](PtyChild&) {}, 0, true, TitlePause, BelowTitlePause},
    {"BreakKeyAtTheEnlargeLineFirst",
     kit::Keyboard::Terminal,
     Stage::AtEnlargeLine,
     breakKey,
     0,
     true,
     "(it is 70 x 20 now).",
     BelowOneRow,
     {70, 20}},
    {"BreakKeyAtTheEnlargeLineMidRun", kit::Keyboard::Terminal, Stage::InAnswerEntry,
     [](PtyChild& s) {
         breakKeyInASmallerWindow(s, {70, 20}, "(it is 70 x 20 now).");
     },
     0, true, "(it is 70 x 20 now).", BelowOneRow},
    // Wrapped onto a second row; then filling the window, where the row
    // below would scroll it.
    {"BreakKeyAtTheEnlargeLineWrapped", kit::Keyboard::Terminal, Stage::InAnswerEntry,
     [](PtyChild& s) {
         breakKeyInASmallerWindow(s, {40, 10}, "is 40 x 10 now).");
     },
     0, true, "is 40 x 10 now).", Position{3, 1}},
    {"BreakKeyAtTheEnlargeLineFillingTheWindow",
     kit::Keyboard::Terminal,
     Stage::AtEnlargeLine,
     breakKey,
     0,
     true,
     "30 x 2 now).",
     Position{2, 27},
     {30, 2}},
};

// The terminal as the shell gets it back: the modes found, and the screen
// given back.
void expectGivenBack(PtyChild& session)
{
    EXPECT_TRUE(kit::sameModes(session.modesNow(), session.modesBefore())) << "the terminal's modes";
    expectScreenGivenBack(session.screen());
}

class WaysOutTest : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOutTest, GiveTheTerminalBackAsItWasFound)
{
    const WayOut& way = GetParam();
    PtyChild session(kit::kalmentroCommand(),
                     {.columns = way.window.columns, .rows = way.window.rows, .keyboard = way.keyboard});
    ASSERT_TRUE(reach(session, way.stage));
    way.end(session);
    EXPECT_EQ(session.waitForExit(), way.status);
    if (way.modesCanBeChecked) {
        if (way.cursor) {
            EXPECT_EQ(session.screen().cursor(), *way.cursor);
        }
        EXPECT_NE(session.screen().text().find(way.stillShown), std::string::npos) << session.screen().text();
        expectGivenBack(session);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WaysOutTest, ::testing::ValuesIn(waysOut),
                         [](const auto& test) { return std::string(test.param.name); });

// In an interactive shell, as people meet it: after the break key the
// shell's prompt comes on a line of its own, below what the run left.
struct ShellPromptCase {
    const char* name;
    WindowSize window;
    std::string_view shown; // once there, the break key
    int textRow;            // where the last text of the run stays
    std::string_view text;
};

const ShellPromptCase shellPromptCases[] = {
    {"AtTheAnswersPrompt", {80, 25}, "(A-E)? >ab", 24, ">ab"},
    {"AtTheEnlargeLine", {70, 20}, "(it is 70 x 20 now).", 1, "(it is 70 x 20 now)."},
};

class ShellPromptTest : public ::testing::TestWithParam<ShellPromptCase> {};

TEST_P(ShellPromptTest, ComesOnALineOfItsOwnAfterTheBreakKey)
{
    const ShellPromptCase& shown = GetParam();
    PtyChild shell({{"bash", "--norc", "--noprofile", "--noediting", "-i"}, {{"TERM", "xterm"}, {"PS1", "$ "}}},
                   {.columns = shown.window.columns, .rows = shown.window.rows});
    ASSERT_TRUE(shell.waitForText("$"));
    shell.type(kit::shellCommandLine(kit::kalmentroCommandLine()) + "\r");
    if (shown.window.columns == ScreenColumns) {
        ASSERT_TRUE(shell.waitForText(TitlePause));
        shell.type("  ab");
    }
    ASSERT_TRUE(shell.waitForText(shown.shown));
    breakKey(shell);
    EXPECT_TRUE(shell.waitUntil([&] { return shell.screen().row(shown.textRow + 1) == "$"; })) << shell.screen().text();
    EXPECT_TRUE(shell.screen().row(shown.textRow).ends_with(shown.text)) << shell.screen().text();
}

INSTANTIATE_TEST_SUITE_P(Table, ShellPromptTest, ::testing::ValuesIn(shellPromptCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A script that starts the program goes on after the break key, with the
// program's status: the key ends the questionnaire alone.
struct Script {
    const char* name;
    const char* shell;
    const char* line; // "$@" is the program
};

const Script scripts[] = {
    {"Sh", "sh", R"("$@"; echo after=$?)"},
    {"Subshell", "sh", R"(("$@"); echo after=$?)"},
    {"ThroughAWrapper", "sh", R"(nice "$@"; echo after=$?)"},
};

class ScriptTest : public ::testing::TestWithParam<Script> {};

TEST_P(ScriptTest, GoesOnAfterTheBreakKey)
{
    kit::Command command = kit::kalmentroCommand();
    const std::vector<std::string> script{GetParam().shell, "-c", GetParam().line, "sh"};
    command.arguments.insert(command.arguments.begin(), script.begin(), script.end());
    PtyChild session{command};
    ASSERT_TRUE(reach(session, Stage::InAnswerEntry));
    breakKey(session);
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_NE(session.screen().text().find(">ab\nafter=0\n"), std::string::npos) << session.screen().text();
}

INSTANTIATE_TEST_SUITE_P(Shells, ScriptTest, ::testing::ValuesIn(scripts),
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
    if (!GetParam().runs && std::getenv("KALMENTRO_TEST_WRAPPER") != nullptr) {
        GTEST_SKIP() << "valgrind takes a closed descriptor for a file of its own";
    }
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

// The title's pause taken with the terminal's queue full: the program waits
// to write the next screen, blocked in the write or polling for room.
void stallAtTheNextScreen(PtyChild& session)
{
    ASSERT_TRUE(session.waitForText(TitlePause));
    const std::uint64_t calls = session.io().writeCalls;
    session.fillOutputQueue();
    session.type(" ");
    ASSERT_TRUE(
        kit::waitWithoutReading([&] { return kit::isWriting(session.pid()) || session.io().writeCalls > calls; }));
}

// What waits for a terminal that has stopped reading is thrown away when a
// terminate ends the run: the process ends in bounded time, whether the
// write blocks or the program waits for the terminal to take more, and the
// terminal, once it reads again, has the screen given back.
class StalledTerminalTest : public ::testing::TestWithParam<bool> {};

TEST_P(StalledTerminalTest, ATerminateEndsTheRunWithTheTerminalGivenBack)
{
    PtyChild session(kit::kalmentroCommand(), {.nonBlocking = GetParam()});
    ASSERT_NO_FATAL_FAILURE(stallAtTheNextScreen(session));
    session.signal(SIGTERM);
    EXPECT_EQ(session.waitForExitUnread(kit::Patience), 0) << "still running";
    EXPECT_EQ(session.waitForExit(), 0);
    expectGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(Writes, StalledTerminalTest, ::testing::Values(false, true),
                         [](const auto& test) { return std::string(test.param ? "NonBlocking" : "Blocking"); });

// The terminal's output stopped, or nobody reading it, while the program
// waits to write the next screen; then a way out. The process ends within
// about a second, and the terminal, once its output shows again, has the
// screen given back. Output the person stopped is resumed at the end.
enum class Stall { Tcflow, StopKey, NothingRead };

struct StalledEnd {
    const char* name;
    Stall stall;
    std::function<void(PtyChild&)> end;
};

const StalledEnd stalledEnds[] = {
    {"BreakKeyWithOutputStopped", Stall::Tcflow,
     [](PtyChild& s) {
         breakKey(s);
         s.type("x");
     }},
    {"BreakKeyOnATerminalThatReadsNothing", Stall::NothingRead, breakKey},
    {"SigquitWithOutputStopped", Stall::Tcflow, [](PtyChild& s) { s.signal(SIGQUIT); }},
    {"SigtermWithOutputStopped", Stall::Tcflow, [](PtyChild& s) { s.signal(SIGTERM); }},
    {"SigtermWithOutputStoppedByTheStopKey", Stall::StopKey, [](PtyChild& s) { s.signal(SIGTERM); }},
    {"SighupWithOutputStopped", Stall::Tcflow, [](PtyChild& s) { s.signal(SIGHUP); }},
};

// A process still there after this has hung.
constexpr std::chrono::milliseconds StalledEndBound = 2s;

class StalledEndTest : public ::testing::TestWithParam<StalledEnd> {};

TEST_P(StalledEndTest, EndsInBoundedTimeAndGivesTheTerminalBackOnceItShowsOutput)
{
    const StalledEnd& way = GetParam();
    PtyChild session{kit::kalmentroCommand()};
    ASSERT_TRUE(session.waitForText(TitlePause));
    const auto how = way.stall == Stall::StopKey ? PtyChild::OutputStop::StopKey : PtyChild::OutputStop::Tcflow;
    if (way.stall == Stall::NothingRead) {
        ASSERT_NO_FATAL_FAILURE(stallAtTheNextScreen(session));
    } else {
        session.stopOutput(how);
        session.type(" ");
        ASSERT_TRUE(kit::waitWithoutReading([&] { return kit::isWriting(session.pid()); }));
    }
    way.end(session);
    EXPECT_EQ(session.waitForExitUnread(StalledEndBound), 0) << "still running";
    if (way.stall != Stall::NothingRead) {
        session.resumeOutput(how);
    }
    EXPECT_EQ(session.waitForExit(), 0);
    expectGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(Ways, StalledEndTest, ::testing::ValuesIn(stalledEnds),
                         [](const auto& test) { return std::string(test.param.name); });

// Resizes while the terminal reads nothing, each taken before the next: the
// redraws they ask for do not queue up. What the terminal's own buffer had
// taken (4 KB, under two redraws) stays; of the rest, the last redraw.
TEST(StalledTerminalRedrawTest, RedrawsAskedForMeanwhileCollapseIntoTheLast)
{
    PtyChild session{kit::kalmentroCommand()};
    ASSERT_TRUE(reach(session, Stage::InAnswerEntry));
    const std::size_t shown = session.output().size();
    constexpr std::uint64_t RedrawBytes = 2000; // at least every cell
    for (int round = 0; round < 20; ++round) {
        const std::uint64_t written = session.io().bytesWritten;
        session.signal(SIGWINCH);
        ASSERT_TRUE(kit::waitWithoutReading(
            [&] { return session.io().bytesWritten >= written + RedrawBytes || kit::isWriting(session.pid()); }));
    }
    const std::string typed = std::string(SectionOnePrompt) + "ab";
    ASSERT_TRUE(session.waitUntil([&] { return session.screen().row(24) == typed; })) << session.screen().text();
    ASSERT_TRUE(session.readUntilQuiet(200ms));
    const std::string arrived = session.output().substr(shown);
    constexpr std::string_view RedrawStart = "\x1b[?25l\x1b[1;24r";
    int redraws = 0;
    for (std::size_t at = arrived.find(RedrawStart); at != std::string::npos; at = arrived.find(RedrawStart, at + 1)) {
        ++redraws;
    }
    EXPECT_LE(redraws, 3);
    EXPECT_EQ(session.screen().row(1), "1.");
}

// A stop asked for with the terminal's queue full, then an end while the
// screen is given back for it: the run ends there, with the terminal given
// back, and the process is not stopped. The program is a job of a shell
// that could continue it, so that a stop would stop it.
TEST(StalledTerminalStopTest, AnEndAskedForWhileTheScreenIsGivenBackForAStopEndsTheRun)
{
    kit::Command command = kit::kalmentroCommand();
    const std::vector<std::string> job{"sh", "-c", R"(set -m; "$@")", "sh"};
    command.arguments.insert(command.arguments.begin(), job.begin(), job.end());
    PtyChild session{command};
    ASSERT_TRUE(reach(session, Stage::InAnswerEntry));
    const pid_t program = session.foregroundGroup();
    session.fillOutputQueue();
    ::kill(program, SIGTSTP);
    ASSERT_TRUE(kit::waitWithoutReading([&] { return kit::isWriting(program); }));
    ::kill(program, SIGTERM);
    EXPECT_EQ(session.waitForExitUnread(kit::Patience), 0) << "stopped, or still running";
    EXPECT_EQ(session.waitForExit(), 0);
    expectGivenBack(session);
}

} // namespace
} // namespace kalmentro

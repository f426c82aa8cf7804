// Suspending, continuing and resizing mid-run: the run goes on exactly
// where it was, with a partly typed answer and the keys typed ahead intact.
#include "kit/pty_child.h"

#include "support/printers.h"
#include "support/screen_marks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using kit::PtyChild;
using testing::SectionOnePrompt;
using testing::SectionTwoPrompt;
using testing::TitlePause;
using namespace std::chrono_literals;

// Leaves the program waiting in section 1 with "ab" typed.
void typeHalfAnAnswer(PtyChild& session)
{
    ASSERT_TRUE(session.waitForText(TitlePause));
    session.type("  ab");
    ASSERT_TRUE(session.waitForText(std::string(SectionOnePrompt) + "ab"));
}

// Backspace and Enter answer "a" only if "ab" is still on the line; an
// empty line would be asked again instead of moving on to section 2.
void finishTheAnswer(PtyChild& session)
{
    session.type("\x7f\r");
    EXPECT_TRUE(session.waitForText(SectionTwoPrompt));
}

// The program run by a shell with its words after the script's own.
kit::Command shellScript(std::string_view script)
{
    kit::Command command = kit::kalmentroCommand();
    std::vector<std::string> words{"sh", "-c", std::string(script), "sh"};
    words.insert(words.end(), command.arguments.begin(), command.arguments.end());
    command.arguments = words;
    return command;
}

// The program in a job of a shell with job control: a process group that
// the shell, in another group of the session, keeps from being orphaned.
// The shells leave the modes alone.
struct JobCase {
    const char* name;
    std::string_view script;
    bool leadsTheJob;   // the program, or a shell of the job, its parent
    bool shellStopsToo; // and brings the job back to the foreground when it is continued
};

const JobCase jobs[] = {
    // The job's shell is the program's parent: it sees the stop.
    {"ItsOwnJob", R"(set -m; "$@"; kill -STOP $$; fg)", true, true},
    // The parent is in the program's group: only the kernel knows it can be continued.
    {"PartOfAJob", R"(set -m; sh -c '"$@"; exit' job "$@")", false, false},
};

class StopTest : public ::testing::TestWithParam<JobCase> {};

TEST_P(StopTest, SigtstpGivesTheTerminalBackAndSigcontTakesItAgainAndRedraws)
{
    if (!GetParam().shellStopsToo && std::getenv("KALMENTRO_TEST_WRAPPER") != nullptr) {
        GTEST_SKIP() << "valgrind leaves the stop signal's default action undone";
    }
    PtyChild session{shellScript(GetParam().script)};
    typeHalfAnAnswer(session);
    const pid_t job = session.foregroundGroup();
    const pid_t program = GetParam().leadsTheJob ? job : kit::firstChildOf(job).value();
    ::kill(program, SIGTSTP);
    ASSERT_TRUE(session.waitUntil([&] { return kit::processState(program).value().state == 'T'; }));
    if (GetParam().shellStopsToo) {
        ASSERT_TRUE(session.waitForStop());
    }
    EXPECT_TRUE(kit::sameModes(session.modesNow(), session.modesBefore()));
    EXPECT_TRUE(session.waitUntil([&] { return session.screen().cursorVisible(); }));

    session.screen().feed("\x1b[H\x1b[2J");
    ::kill(GetParam().shellStopsToo ? session.pid() : program, SIGCONT);
    ASSERT_TRUE(session.waitForRawMode());
    const std::string typed = std::string(SectionOnePrompt) + "ab";
    EXPECT_TRUE(session.waitUntil([&] {
        return session.screen().row(24) == typed && session.screen().cursorVisible();
    })) << session.screen().text();
    EXPECT_EQ(session.screen().row(1), "1.");
    finishTheAnswer(session);
}

INSTANTIATE_TEST_SUITE_P(Table, StopTest, ::testing::ValuesIn(jobs),
                         [](const auto& test) { return std::string(test.param.name); });

// Nobody could continue a process stopped in an orphaned group: a SIGTSTP
// leaves the run going, as the kernel does for the terminal's own stop key.
TEST(SuspendTest, SigtstpInAGroupOrphanedByItsParentsExitIsIgnored)
{
    // The job's shell, in a group of its own, is killed; the session's
    // leader, which does no job control, stays.
    PtyChild session{shellScript(R"(sh -c 'set -m; "$@"' job "$@"; sleep 1000)")};
    typeHalfAnAnswer(session);
    const pid_t program = session.foregroundGroup();
    const pid_t parent = kit::processState(program).value().parent;
    ::kill(parent, SIGKILL);
    ASSERT_TRUE(session.waitUntil([&] { return kit::processState(program).value().parent != parent; }));
    ::kill(program, SIGTSTP);
    session.readUntilQuiet(300ms);
    EXPECT_NE(kit::processState(program).value().state, 'T') << "stopped";
    EXPECT_EQ(session.screen().row(24), std::string(SectionOnePrompt) + "ab");
    finishTheAnswer(session);
}

TEST(SuspendTest, AfterSigstopAndSigcontTheModesAreTakenAgainWhateverTheShellDid)
{
    PtyChild session{kit::kalmentroCommand()};
    typeHalfAnAnswer(session);
    session.signal(SIGSTOP);
    ASSERT_TRUE(session.waitForStop());
    session.restoreModes(); // as a shell would while the program is stopped
    session.screen().feed("\x1b[H\x1b[2J");
    session.signal(SIGCONT);
    ASSERT_TRUE(session.waitForRawMode());
    ASSERT_TRUE(session.waitForText(std::string(SectionOnePrompt) + "ab"));
    finishTheAnswer(session);
}

TEST(ResizeTest, ASigwinchOfTheSameSizeRedrawsTheScreen)
{
    PtyChild session{kit::kalmentroCommand()};
    typeHalfAnAnswer(session);
    session.screen().feed("\x1b[H\x1b[2J");
    session.signal(SIGWINCH);
    ASSERT_TRUE(session.waitForText(std::string(SectionOnePrompt) + "ab"));
    finishTheAnswer(session);
}

TEST(ResizeTest, ATooSmallWindowWaitsAndTheRunGoesOnWithItsTypeAheadOnceLargeAgain)
{
    PtyChild session{kit::kalmentroCommand()};
    typeHalfAnAnswer(session);
    session.resize(70, 20);
    ASSERT_TRUE(session.waitForText("Please enlarge the window to 80 x 25 (it is 70 x 20 now)."));
    session.type("\x7f\r"); // typed ahead while the window is small
    session.resize(80, 25);
    EXPECT_TRUE(session.waitForText(SectionTwoPrompt));
}

// An interactive shell with job control, as a user has it: the program is a
// job of its own, in the foreground until stopped.
kit::Command interactiveShell()
{
    return {{"bash", "--norc", "--noprofile", "--noediting", "-i"}, {{"TERM", "xterm"}, {"PS1", "$ "}}};
}

// Stopped, the program is not the foreground group: a resize meanwhile
// tells the shell, not the program.
TEST(ResizeTest, AWindowMadeTooSmallWhileStoppedAsksToBeEnlargedOnceContinued)
{
    PtyChild shell{interactiveShell()};
    ASSERT_TRUE(shell.waitForText("$"));
    shell.type(kit::shellCommandLine(kit::kalmentroCommandLine()) + "\r");
    typeHalfAnAnswer(shell);
    ::kill(shell.foregroundGroup(), SIGTSTP);
    ASSERT_TRUE(shell.waitForText("Stopped"));
    shell.resize(40, 10);
    shell.type("fg\r");
    constexpr std::string_view Enlarge = "Please enlarge the window to 80 x 25 (it is 40 x 10 now).";
    EXPECT_TRUE(shell.waitUntil([&] { return shell.screen().row(1) + shell.screen().row(2) == Enlarge; }))
        << shell.screen().text();
    shell.type("\x7f\r"); // kept until the window is large enough
    shell.readUntilQuiet(300ms);
    EXPECT_EQ(shell.screen().row(1) + shell.screen().row(2), Enlarge);
    shell.resize(80, 25);
    EXPECT_TRUE(shell.waitForText(SectionTwoPrompt));
}

TEST(ResizeTest, ALargerWindowUsesItsTopLeft80By25)
{
    PtyChild session(kit::kalmentroCommand(), {.columns = 100, .rows = 30});
    ASSERT_TRUE(session.waitForText(TitlePause));
    session.type("  ");
    ASSERT_TRUE(session.waitForText(SectionOnePrompt));
    EXPECT_EQ(session.screen().row(24), SectionOnePrompt);
    EXPECT_EQ(session.screen().row(1), "1.");
    for (int row = 25; row <= 30; ++row) {
        EXPECT_EQ(session.screen().row(row), "") << "row " << row;
    }
}

// Continued in a larger window, the shell's lines of the stop and of the
// fg, below the 80x25 and beside it, go.
TEST(ContinuedInALargerWindowTest, NothingTheShellWroteStaysBesideOrBelowTheScreen)
{
    PtyChild shell(interactiveShell(), {.columns = 100, .rows = 30});
    ASSERT_TRUE(shell.waitForText("$"));
    shell.type(kit::shellCommandLine(kit::kalmentroCommandLine()) + "\r");
    typeHalfAnAnswer(shell);
    ::kill(shell.foregroundGroup(), SIGTSTP);
    ASSERT_TRUE(shell.waitForText("Stopped"));
    shell.type("echo " + std::string(95, '~') + "; fg\r");
    ASSERT_TRUE(shell.waitUntil([&] { return shell.screen().row(24) == std::string(SectionOnePrompt) + "ab"; }))
        << shell.screen().text();
    shell.readUntilQuiet(100ms);
    for (int row = 1; row <= 30; ++row) {
        const std::string text = shell.screen().row(row);
        EXPECT_LE(text.size(), row <= ScreenRows ? std::size_t{ScreenColumns} : 0U) << "row " << row << ": " << text;
    }
    finishTheAnswer(shell);
}

} // namespace
} // namespace kalmentro

// The pseudo-terminal child with commands other than the program: what the
// end-to-end tests and the benchmark rely on, seen from a shell.
#include "kit/pty_child.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace kalmentro {
namespace {

using kit::Command;
using kit::PtyChild;
using namespace std::chrono_literals;

// Runs short shell scripts under PtyChild and checks what comes back as exit status, raw bytes and
// emulated screen. The scripts go through shell(), which passes the text to sh -c as one word and
// leaves the environment unchanged. Where timing matters, a test waits for text or raw mode before
// it types or signals, and it reads output or screen only after waitForExit. The last test starts
// no child and only inspects the command built for the program.
Command shell(std::string script) { return {{"sh", "-c", std::move(script)}, {}}; }

TEST(PtyChildTest, TheChildSeesTheVariablesSetAndNotTheOnesRemoved)
{
    ::setenv("KALMENTRO_KIT_INHERITED", "inherited", 1);
    ::setenv("KALMENTRO_KIT_REMOVED", "still there", 1);
    // The form ${NAME-removed} prints its fallback only for an unset variable, so one left set but
    // empty would show as nothing and fail.
    Command command = shell(
        "printf '%s|%s|%s' \"$KALMENTRO_KIT_INHERITED\" \"$KALMENTRO_KIT_SET\" "
        "\"${KALMENTRO_KIT_REMOVED-removed}\"");
    command.environment = {{"KALMENTRO_KIT_SET", "set"}, {"KALMENTRO_KIT_REMOVED", std::nullopt}};
    PtyChild child(command);
    EXPECT_EQ(child.waitForExit(), 0);
    EXPECT_EQ(child.screen().row(1), "inherited|set|removed");
    ::unsetenv("KALMENTRO_KIT_INHERITED");
    ::unsetenv("KALMENTRO_KIT_REMOVED");
}

TEST(PtyChildTest, EverythingWrittenBeforeTheExitIsRead)
{
    // Far more than a terminal queue holds, so the child can finish only if the wait keeps
    // reading.
    PtyChild child(shell("head -c 200000 /dev/zero | tr '\\0' x"), {.watchScreen = false});
    EXPECT_EQ(child.waitForExit(), 0);
    EXPECT_EQ(child.output(), std::string(200000, 'x'));
}

TEST(PtyChildTest, RawOutputLeavesLineFeedsAsTheyAreAndTheTerminalAddsCarriageReturnsOtherwise)
{
    PtyChild cooked(shell("printf 'a\\nb'"));
    PtyChild raw(shell("printf 'a\\nb'"), {.rawOutput = true});
    EXPECT_EQ(cooked.waitForExit(), 0);
    EXPECT_EQ(raw.waitForExit(), 0);
    EXPECT_EQ(cooked.output(), "a\r\nb");
    EXPECT_EQ(raw.output(), "a\nb");
}

TEST(PtyChildTest, AHeldChildRunsOnlyOnceStarted)
{
    PtyChild child(shell("echo started"), {.held = true});
    EXPECT_FALSE(child.waitForText("started", 200ms));
    child.start();
    EXPECT_TRUE(child.waitForText("started"));
    EXPECT_EQ(child.waitForExit(), 0);
}

TEST(PtyChildTest, TheKeyboardIsThePipeOrNothing)
{
    PtyChild piped(shell("cat; echo end"), {.keyboard = kit::Keyboard::Pipe});
    piped.type("from the pipe\n");
    // cat ends only at end of input; without this the shell never reaches its echo.
    piped.endInput();
    EXPECT_EQ(piped.waitForExit(), 0);
    EXPECT_EQ(piped.screen().row(1), "from the pipe");
    EXPECT_EQ(piped.screen().row(2), "end");

    PtyChild null(shell("cat; echo end"), {.keyboard = kit::Keyboard::Null});
    EXPECT_EQ(null.waitForExit(), 0);
    EXPECT_EQ(null.screen().row(1), "end");
}

TEST(PtyChildTest, TypedKeysReachTheTerminalAndTheScreenGetsTheWindowSize)
{
    PtyChild child(shell("stty raw -echo; head -c 3; stty size"), {.columns = 100, .rows = 30});
    // Before raw mode the terminal would hold "abc" back for a line end and echo it as well.
    ASSERT_TRUE(child.waitForRawMode());
    child.type("abc");
    EXPECT_EQ(child.waitForExit(), 0);
    // No line feed follows the three keys, and stty prints rows before columns.
    EXPECT_EQ(child.screen().row(1), "abc30 100");
}

TEST(PtyChildTest, ADeathBySignalIs128AndTheSignal)
{
    // The read keeps the shell alive until the signal comes.
    PtyChild child(shell("echo ready; read line"));
    ASSERT_TRUE(child.waitForText("ready"));
    child.signal(SIGTERM);
    EXPECT_EQ(child.waitForExit(), 128 + SIGTERM);
    ASSERT_TRUE(child.ending().has_value());
    EXPECT_TRUE(child.ending()->io.has_value());
}

TEST(PtyChildTest, AWaitEndsEarlyOnceTheChildHasExitedAndAllIsRead)
{
    PtyChild child(shell("echo gone"));
    const auto before = kit::Clock::now();
    // Only the child's exit can end this wait before its 10 s limit; the 5 s bound tells the two
    // apart.
    EXPECT_FALSE(child.waitForText("never shown", 10s));
    EXPECT_LT(kit::Clock::now() - before, 5s);
    EXPECT_TRUE(child.exited());
}

TEST(PtyChildTest, TheProgramRunsBehindTheWrapperWithTermForTheEmulator)
{
    ::setenv("KALMENTRO_TEST_WRAPPER", "env  -u HOME", 1);
    const Command command = kit::kalmentroCommand();
    ::unsetenv("KALMENTRO_TEST_WRAPPER");
    // The doubled space in the wrapper must not yield an empty word: env, -u, HOME and the program
    // make four.
    ASSERT_EQ(command.arguments.size(), 4U);
    EXPECT_EQ(command.arguments[0], "env");
    EXPECT_EQ(command.arguments[2], "HOME");
    EXPECT_TRUE(command.arguments[3].ends_with("kalmentro"));
    EXPECT_EQ(command.environment.at("TERM"), "xterm");
    EXPECT_EQ(kit::kalmentroCommandLine().size(), 1U);
}

} // namespace
} // namespace kalmentro

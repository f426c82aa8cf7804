// The built kalmentro.exe under wine: in a pseudo-terminal, where wine's
// console draws on the terminal and libvterm reads it back; and with its
// standard output piped, where it writes the same bytes as on POSIX.
// KALMENTRO_WINDOWS_EXE names the exe; WINEPREFIX is the tests' own.
#include "kit/memory_terminal.h"
#include "kit/pty_child.h"
#include "kit/run_keys.h"
#include "mainsequence/main_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace kalmentro {
namespace {

constexpr std::string_view TitleText = "KALMENTRO";
constexpr std::string_view TitlePause = "PRESS ANY KEY TO CONTINUE";
constexpr std::string_view IntroductionText = "INTRODUCTION:";
constexpr std::string_view SectionOnePrompt = "Which would your reaction most likely be (A-E)? >";
constexpr std::string_view ScoreLine = "Your score from this questionairre:   48  (52 possible)";
constexpr int Yellow = 11; // wine's console draws attribute 0x0E as SGR 93
// The console's title, as wine's console host writes it to the terminal.
constexpr std::string_view EndedTitle =
    "\x1b]0;kalmentro - the questionnaire has ended; press any key to close this window\x07";

std::string exe()
{
    const char* path = std::getenv("KALMENTRO_WINDOWS_EXE");
    if (path == nullptr) {
        throw std::runtime_error("KALMENTRO_WINDOWS_EXE names no kalmentro.exe");
    }
    return path;
}

kit::Command underWine() { return {{"wine", exe()}, {{"WINEDEBUG", "-all"}, {"DISPLAY", std::nullopt}}}; }

// Started by cmd, as from a shell: the console has more than one process.
kit::Command fromCmd()
{
    std::string path = "Z:" + exe();
    std::replace(path.begin(), path.end(), '/', '\\');
    return {{"wine", "cmd", "/c", path}, {{"WINEDEBUG", "-all"}, {"DISPLAY", std::nullopt}}};
}

kit::PtyOptions options(kit::Keyboard keyboard = kit::Keyboard::Terminal)
{
    kit::PtyOptions options;
    options.keyboard = keyboard;
    return options;
}

// Lines as they are piped: LF after each answer.
std::string pipedKeys(const kit::AnswerSet& answers)
{
    std::string keys = kit::runKeys(answers);
    std::replace(keys.begin(), keys.end(), '\r', '\n');
    return keys;
}

bool onTheScreen(const kit::PtyChild& child, std::string_view text)
{
    return child.screen().text().find(text) != std::string::npos;
}

int rowOf(const kit::PtyChild& child, std::string_view text)
{
    for (int row = 1; row <= child.screen().rows(); ++row) {
        if (child.screen().row(row).find(text) != std::string::npos) {
            return row;
        }
    }
    return 0;
}

TEST(WineRunTest, TheTitleBothPausesAndSectionOne)
{
    kit::PtyChild child(underWine(), options());
    ASSERT_TRUE(child.waitForText(TitlePause)) << child.screen().text();
    EXPECT_EQ(child.screen().row(4), "                            KALMENTRO");
    const int pauseRow = rowOf(child, TitlePause);
    EXPECT_EQ(child.screen().cell({pauseRow, 26}).foreground, Yellow);
    EXPECT_TRUE(child.waitUntil([&] { return !child.screen().cursorVisible(); })) << "a pause hides the cursor";
    child.type("x");
    ASSERT_TRUE(child.waitForText(IntroductionText)) << child.screen().text();
    EXPECT_FALSE(onTheScreen(child, TitleText));
    child.type("y");
    ASSERT_TRUE(child.waitForText(SectionOnePrompt)) << child.screen().text();
    EXPECT_TRUE(child.waitUntil([&] { return child.screen().cursorVisible(); })) << "the answer shows the cursor";
    const int promptRow = rowOf(child, SectionOnePrompt);
    EXPECT_EQ(child.screen().cursor(), (Position{promptRow, static_cast<int>(SectionOnePrompt.size()) + 1}));
}

TEST(WineRunTest, ARejectedAnswerIsAskedAgain)
{
    kit::PtyChild child(underWine(), options());
    ASSERT_TRUE(child.waitForText(TitlePause));
    child.type("  ");
    ASSERT_TRUE(child.waitForText(SectionOnePrompt));
    child.type("x");
    const std::string typed = std::string(SectionOnePrompt) + "x";
    ASSERT_TRUE(child.waitForText(typed));
    child.type("\r");
    // The section again, with the prompt empty.
    ASSERT_TRUE(child.waitUntil([&] { return !onTheScreen(child, typed) && onTheScreen(child, SectionOnePrompt); }))
        << child.screen().text();
    child.type("a\r");
    EXPECT_TRUE(child.waitUntil([&] { return child.screen().row(1) == "2."; })) << child.screen().text();
}

bool titled(const kit::PtyChild& child) { return child.output().find(EndedTitle) != std::string::npos; }

// The title the console host last wrote to the terminal: wine's console
// starts with an empty one and writes none until it changes.
std::string lastTitle(const kit::PtyChild& child)
{
    constexpr std::string_view Start = "\x1b]0;";
    const std::size_t at = child.output().rfind(Start);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t from = at + Start.size();
    return child.output().substr(from, child.output().find('\x07', from) - from);
}

// Run directly, as by a double-click, the program is the console's only
// process: its window would close with it, so the last screen waits for a key.
TEST(WineRunTest, AWholeRunTypedAheadEndsOnTheScoreLineAndWaitsForAKeyWithTheModesAsFound)
{
    kit::PtyChild child(underWine(), options());
    ASSERT_TRUE(child.waitForRawMode()); // wine's console has taken the terminal
    child.type(kit::runKeys(kit::AllA));
    ASSERT_TRUE(child.waitUntil([&] { return titled(child); })) << child.screen().text();
    EXPECT_FALSE(child.waitForExit(std::chrono::milliseconds(300))) << "no key was pressed";
    EXPECT_EQ(child.screen().row(1), ScoreLine) << child.screen().text();
    const std::string lastScreen = child.screen().text();
    child.type("q");
    EXPECT_EQ(child.waitForExit(), 0);
    EXPECT_EQ(child.screen().text(), lastScreen) << "the screen is left as the run ended";
    EXPECT_EQ(lastTitle(child), "") << "the title as it was found";
    EXPECT_TRUE(child.screen().cursorVisible());
    EXPECT_TRUE(kit::sameModes(child.modesNow(), child.modesBefore())) << "the terminal's modes";
}

TEST(WineRunTest, AWholeRunStartedFromCmdEndsAtOnce)
{
    kit::PtyChild child(fromCmd(), options());
    ASSERT_TRUE(child.waitForRawMode());
    child.type(kit::runKeys(kit::AllA));
    EXPECT_EQ(child.waitForExit(), 0);
    EXPECT_EQ(child.screen().row(1), ScoreLine) << child.screen().text();
    EXPECT_FALSE(titled(child));
}

// A key typed the moment the title is drawn is the title's key, whether the
// program is alone on its console or started by cmd.
struct StartCase {
    const char* name;
    kit::Command (*command)();
};

class StartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartTest, AKeyTypedAsSoonAsTheTitleShowsIsKept)
{
    kit::PtyChild child(GetParam().command(), options());
    ASSERT_TRUE(child.waitForText(TitleText)) << child.screen().text();
    child.type("x");
    EXPECT_TRUE(child.waitForText(IntroductionText, std::chrono::milliseconds(5000))) << child.screen().text();
}

INSTANTIATE_TEST_SUITE_P(Table, StartTest,
                         ::testing::Values(StartCase{"Directly", underWine}, StartCase{"FromCmd", fromCmd}),
                         [](const auto& test) { return std::string(test.param.name); });

// Switches the signal characters of the child's terminal on or off, as
// `stty isig` or `stty -isig` there would.
void setSignals(const kit::PtyChild& child, bool on)
{
    const std::string path = "/proc/" + std::to_string(child.pid()) + "/fd/0";
    const int terminal = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0) << path;
    termios modes{};
    ASSERT_EQ(::tcgetattr(terminal, &modes), 0);
    modes.c_lflag = on ? (modes.c_lflag | ISIG) : (modes.c_lflag & ~tcflag_t{ISIG});
    EXPECT_EQ(::tcsetattr(terminal, TCSANOW, &modes), 0);
    ::close(terminal);
}

// With the terminal's signals off, wine's console host takes a Ctrl+C as the
// end of its input: it gives the terminal back and reads it no more until
// the console is next asked for input. The keyboard comes back and the run
// goes on.
TEST(WineRunTest, ACtrlCWithTheTerminalsSignalsOffLeavesTheKeyboardWorking)
{
    kit::PtyChild child(underWine(), options());
    ASSERT_TRUE(child.waitForText(TitlePause));
    child.type("  ");
    ASSERT_TRUE(child.waitForText(SectionOnePrompt));
    setSignals(child, false);
    child.type("\x03");
    ASSERT_TRUE(child.waitUntil([&] { return (child.modesNow().c_lflag & ICANON) != 0; }))
        << "wine's host went on reading";
    ASSERT_TRUE(child.waitForRawMode(std::chrono::milliseconds(5000))) << "the keyboard never came back";
    child.type("a\r");
    EXPECT_TRUE(child.waitUntil([&] { return child.screen().row(1) == "2."; })) << child.screen().text();
}

TEST(WineRunTest, AWholeRunPipedIn)
{
    kit::PtyChild child(underWine(), options(kit::Keyboard::Pipe));
    child.type(pipedKeys(kit::AllA));
    child.endInput();
    EXPECT_EQ(child.waitForExit(), 0);
    EXPECT_EQ(child.screen().row(1), ScoreLine) << child.screen().text();
    EXPECT_TRUE(kit::sameModes(child.modesNow(), child.modesBefore())) << "the terminal's modes";
}

TEST(WineRunTest, InputFromNulEndsTheRunAtTheFirstPause)
{
    kit::PtyChild child(underWine(), options(kit::Keyboard::Null));
    EXPECT_EQ(child.waitForExit(), 0);
    EXPECT_TRUE(onTheScreen(child, TitlePause)) << child.screen().text();
    EXPECT_TRUE(kit::sameModes(child.modesNow(), child.modesBefore())) << "the terminal's modes";
}

// Wine turns a Ctrl+C typed on its terminal into the console's Ctrl+C
// event, which stands for the break key as sent by another program: the
// control handler's way to the run's end, which Ctrl+Break takes on Windows.
TEST(WineRunTest, TheBreakAtAPauseEndsTheRunWithTheNextKey)
{
    kit::PtyChild child(underWine(), options());
    ASSERT_TRUE(child.waitForText(TitlePause));
    child.type("\x03");
    EXPECT_FALSE(child.waitForExit(std::chrono::milliseconds(300)));
    child.type("x");
    EXPECT_EQ(child.waitForExit(), 0);
    EXPECT_TRUE(onTheScreen(child, TitlePause)) << child.screen().text();
    EXPECT_FALSE(onTheScreen(child, IntroductionText));
    EXPECT_TRUE(kit::sameModes(child.modesNow(), child.modesBefore())) << "the terminal's modes";
}

TEST(WineRunTest, TheBreakInAnswerEntryEndsTheRunAtOnce)
{
    kit::PtyChild child(underWine(), options());
    ASSERT_TRUE(child.waitForText(TitlePause));
    child.type("  ab");
    ASSERT_TRUE(child.waitForText(std::string(SectionOnePrompt) + "ab"));
    child.type("\x03");
    EXPECT_EQ(child.waitForExit(), 0);
    EXPECT_TRUE(onTheScreen(child, std::string(SectionOnePrompt) + "ab")) << child.screen().text();
    EXPECT_TRUE(child.screen().cursorVisible());
    EXPECT_TRUE(kit::sameModes(child.modesNow(), child.modesBefore())) << "the terminal's modes";
}

struct Finished {
    int status;
    std::string output;
    std::string leftInInput; // what the program did not read
};

// The exe with no terminal at all: keys from a pipe, output into a pipe.
Finished runPiped(std::string_view keys)
{
    std::array<int, 2> in{};
    std::array<int, 2> out{};
    if (::pipe(in.data()) != 0 || ::pipe(out.data()) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions{};
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    ::setenv("WINEDEBUG", "-all", 1);
    ::unsetenv("DISPLAY");
    std::string wine = "wine";
    std::string program = exe();
    std::array<char*, 3> arguments{wine.data(), program.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "wine", &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        throw std::runtime_error("posix_spawnp wine");
    }
    // Everything fits in the pipe: the answers are a few hundred bytes.
    [[maybe_unused]] const auto written = ::write(in[1], keys.data(), keys.size());
    ::close(in[1]);
    Finished finished{-1, {}, {}};
    std::array<char, 65536> buffer{};
    const auto until = kit::Clock::now() + kit::Patience;
    for (ssize_t count = 1; count != 0 && kit::Clock::now() < until;) {
        pollfd ready{out[0], POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) {
            continue;
        }
        count = ::read(out[0], buffer.data(), buffer.size());
        if (count < 0 && errno != EINTR) {
            break;
        }
        finished.output.append(buffer.data(), static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    }
    ::close(out[0]);
    int status = 0;
    if (kit::Clock::now() >= until) {
        ::kill(pid, SIGKILL);
    }
    ::waitpid(pid, &status, 0);
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The keys' pipe is still open here, with whatever the program left in it.
    for (ssize_t count = 1; count > 0;) {
        pollfd ready{in[0], POLLIN, 0};
        count = ::poll(&ready, 1, 0) > 0 ? ::read(in[0], buffer.data(), buffer.size()) : 0;
        finished.leftInInput.append(buffer.data(), static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    }
    ::close(in[0]);
    return finished;
}

// What the same keys make the program write through the in-memory terminal,
// whose encoder is the POSIX one.
std::string writtenOnPosix(std::string_view keys)
{
    kit::MemoryTerminal terminal;
    terminal.type(keys);
    runQuestionnaire(terminal);
    return terminal.written();
}

struct PipedCase {
    const char* name;
    std::string keys;
    std::string left; // what follows the last key the run takes
};

class PipedOutputTest : public ::testing::TestWithParam<PipedCase> {};

TEST_P(PipedOutputTest, GetsTheSameBytesAsOnPosix)
{
    const PipedCase& c = GetParam();
    const Finished finished = runPiped(c.keys);
    EXPECT_EQ(finished.status, 0);
    const std::string expected = writtenOnPosix(c.keys);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(finished.output.size(), expected.size());
    const auto difference = std::mismatch(finished.output.begin(), finished.output.end(), expected.begin());
    EXPECT_TRUE(finished.output == expected)
        << "first difference at byte " << difference.first - finished.output.begin();
    EXPECT_EQ(finished.leftInInput, c.left);
}

INSTANTIATE_TEST_SUITE_P(Table, PipedOutputTest,
                         ::testing::Values(PipedCase{"WholeRun", pipedKeys(kit::AllA) + "next\n", "next\n"},
                                           PipedCase{"EndedInSectionOne", "  x\nb", ""}, PipedCase{"NoInput", "", ""}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace kalmentro

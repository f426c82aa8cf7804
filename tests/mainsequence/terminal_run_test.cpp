// The built program in a pseudo-terminal: the ways a run ends, what it
// leaves on the screen, and the terminal handed back as it was found.
#include "kit/memory_terminal.h"
#include "kit/pty_child.h"
#include "kit/run_keys.h"
#include "mainsequence/main_sequence.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <csignal>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names
using kit::PtyChild;
using namespace std::chrono_literals;

constexpr std::string_view TitleText = "KALMENTRO";
constexpr std::string_view TitlePause = "PRESS ANY KEY TO CONTINUE"; // the title screen's last line
constexpr std::string_view IntroductionText = "INTRODUCTION:";
constexpr std::string_view SectionOnePrompt = "Which would your reaction most likely be (A-E)? >";

TEST(TerminalRunTest, ACompleteRunTypedAheadEndsOnTheResultScreen)
{
    PtyChild session{kit::kalmentroCommand()};
    ASSERT_TRUE(session.waitForRawMode());
    session.type(kit::runKeys(kit::AllA));
    EXPECT_EQ(session.waitForExit(), 0);
    const auto& screen = session.screen();
    EXPECT_EQ(screen.row(1), "Your score from this questionairre:   48  (52 possible)");
    EXPECT_EQ(screen.cell({5, 1}).foreground, 11); // the closing text in yellow
    int last = 25;
    while (last > 1 && screen.row(last).empty()) {
        --last;
    }
    EXPECT_EQ(screen.cursor(), (Position{last + 1, 1}));
}

TEST(TerminalRunTest, TwoKeysAtTheTitlePassBothOpeningScreens)
{
    PtyChild session{kit::kalmentroCommand()};
    ASSERT_TRUE(session.waitForText(TitleText));
    session.type("xy");
    EXPECT_TRUE(session.waitForText(SectionOnePrompt));
}

TEST(TerminalRunTest, AnArrowKeyAtAPausePassesOnePauseOnly)
{
    PtyChild session{kit::kalmentroCommand()};
    ASSERT_TRUE(session.waitForText(TitleText));
    session.type("\x1b[A");
    ASSERT_TRUE(session.waitForText(IntroductionText));
    // Longer than the Esc wait: the arrow's bytes were one key, not three.
    EXPECT_FALSE(session.waitForText(SectionOnePrompt, 300ms));
}

TEST(TerminalRunTest, CtrlCEndsAPauseLikeAnyKey)
{
    PtyChild session{kit::kalmentroCommand()};
    ASSERT_TRUE(session.waitForText(TitleText));
    session.type("\x03");
    EXPECT_TRUE(session.waitForText(IntroductionText));
}

TEST(TerminalRunTest, TheBreakKeyAtAPauseLetsThePauseGoOnUntilTheNextKey)
{
    PtyChild session{kit::kalmentroCommand()};
    ASSERT_TRUE(session.waitForText(TitlePause)); // a break while the screen prints ends at its next line
    session.type("\x1c");
    EXPECT_FALSE(session.waitForExit(200ms));
    session.type("x");
    EXPECT_EQ(session.waitForExit(), 0);
}

TEST(TerminalRunTest, ASmallWindowAsksToBeEnlargedAndStartsOnceItIs)
{
    PtyChild session(kit::kalmentroCommand(), {.columns = 70, .rows = 20});
    ASSERT_TRUE(session.waitForText("Please enlarge the window to 80 x 25 (it is 70 x 20 now)."));
    session.resize(80, 25); // the terminal sends SIGWINCH
    EXPECT_TRUE(session.waitForText(TitleText));
    EXPECT_EQ(session.screen().row(4), "                            KALMENTRO");
}

// make run, its build taken as done and the program this suite runs: the
// break key's signal reaches the program alone, and make ends with its
// status, saying nothing.
TEST(TerminalRunTest, MakeRunEndedByTheBreakKeyEndsWithStatusZeroAndNothingFromMake)
{
    std::string program;
    for (const std::string& word : kit::kalmentroCommandLine()) {
        program += (program.empty() ? "" : " ") + word;
    }
    // Nothing from a make this suite may run under.
    const kit::Command command{
        {"make", "--no-print-directory", "-C", KALMENTRO_SOURCE_DIR, "-o", "build", "run", "PROGRAM=" + program},
        {{"TERM", "xterm"},
         {"TMUX", std::nullopt},
         {"STY", std::nullopt},
         {"MAKEFLAGS", std::nullopt},
         {"MFLAGS", std::nullopt},
         {"MAKELEVEL", std::nullopt}}};
    PtyChild session{command};
    ASSERT_TRUE(session.waitForText(TitlePause));
    session.type("  ab");
    ASSERT_TRUE(session.waitForText(std::string(SectionOnePrompt) + "ab"));
    session.type("\x1c");
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_TRUE(kit::sameModes(session.modesNow(), session.modesBefore())) << "the terminal's modes";
    const std::string& output = session.output();
    const std::string_view givenBack = "\x1b[?25h";
    EXPECT_EQ(output.substr(output.rfind(givenBack) + givenBack.size()), "") << "after the program's end";
}

// A terminal that erases in the current colour, with no multiplexer in
// between, gets the bytes of an encoder with bce in any window, as drawn in
// memory for the same keys.
struct BceCase {
    const char* name;
    const char* term;
    int columns;
    int rows;
};

class BceTerminalTest : public ::testing::TestWithParam<BceCase> {};

TEST_P(BceTerminalTest, AFullRunSendsTheBytesOfAnEncoderWithBce)
{
    const BceCase& c = GetParam();
    kit::MemoryTerminal memory;
    memory.type(kit::runKeys(kit::AllA));
    runQuestionnaire(memory);

    kit::Command command = kit::kalmentroCommand();
    command.environment["TERM"] = c.term;
    PtyChild session(command, {.columns = c.columns, .rows = c.rows, .rawOutput = true});
    ASSERT_TRUE(session.waitForRawMode());
    session.type(kit::runKeys(kit::AllA));
    ASSERT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.output().size(), memory.written().size());
    EXPECT_TRUE(session.output() == memory.written()) << "the bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Terminals, BceTerminalTest,
                         ::testing::Values(BceCase{"Xterm", "xterm", 80, 25},
                                           BceCase{"Xterm256InALargerWindow", "xterm-256color", 100, 30},
                                           BceCase{"Vte", "vte-256color", 80, 25},
                                           BceCase{"VteInALargerWindow", "vte-256color", 120, 40}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace kalmentro

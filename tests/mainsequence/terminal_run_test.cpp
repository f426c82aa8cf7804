// The built program in a pseudo-terminal: the ways a run ends, what it
// leaves on the screen, and the terminal handed back as it was found.
#include "kit/memory_terminal.h"
#include "kit/pty_child.h"
#include "kit/run_keys.h"
#include "mainsequence/main_sequence.h"
#include "support/printers.h"
#include "support/screen_marks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string_view>
#include <vector>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names
using kit::PtyChild;
using testing::IntroductionText;
using testing::SectionOnePrompt;
using testing::TitlePause;
using testing::TitleText;
using namespace std::chrono_literals;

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

// What a terminal answers with, or sends unasked, arrives at a prompt between
// two letters, whole or in two parts read apart: only the letters are typed.
struct Unasked {
    const char* name;
    std::vector<std::string_view> parts;
};

const Unasked unaskedCases[] = {
    {"OscReplyEndedByBel", {"\x1b]11;rgb:0000/0000/0000\x07"}},
    {"OscReplyEndedBySt", {"\x1b]11;rgb:0000/0000/0000\x1b\\"}},
    {"DcsReply", {"\x1bP1+r544e=787465726d\x1b\\"}},
    {"OldMouseReport", {"\x1b[M !!"}},
    {"OscReplyInTwoParts", {"\x1b]11;rgb:00", "00/0000/0000\x07"}},
    {"DcsReplyInTwoParts", {"\x1bP1+r544e=78", "7465726d\x1b\\"}},
    {"OldMouseReportInTwoParts", {"\x1b[M", " !!"}},
};

class UnaskedTest : public ::testing::TestWithParam<Unasked> {};

TEST_P(UnaskedTest, IsNotTypedIntoTheAnswer)
{
    PtyChild session{kit::kalmentroCommand()};
    ASSERT_TRUE(session.waitForText(TitlePause));
    session.type("  ");
    ASSERT_TRUE(session.waitForText(SectionOnePrompt));
    session.type("a");
    for (const std::string_view part : GetParam().parts) {
        ASSERT_TRUE(session.waitUntilTypedIsRead());
        session.type(part);
    }
    session.type("b");
    ASSERT_TRUE(session.waitUntil([&] { return session.screen().row(24).ends_with("b"); })) << session.screen().text();
    EXPECT_EQ(session.screen().row(24), std::string(SectionOnePrompt) + "ab");
    EXPECT_EQ(session.screen().row(1), "1.") << "the screen scrolled";
}

INSTANTIATE_TEST_SUITE_P(Reports, UnaskedTest, ::testing::ValuesIn(unaskedCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The Esc key's wait runs from its byte: resizes that keep waking the
// program meanwhile do not hold it back.
TEST(TerminalRunTest, AnEscErasesTheLineWhileResizesKeepComing)
{
    PtyChild session{kit::kalmentroCommand()};
    ASSERT_TRUE(session.waitForText(TitlePause));
    session.type("  ab");
    const std::string typed = std::string(SectionOnePrompt) + "ab";
    ASSERT_TRUE(session.waitForText(typed));
    session.type("\x1b");
    bool erased = false;
    for (const auto until = kit::Clock::now() + 2s; !erased && kit::Clock::now() < until;) {
        session.signal(SIGWINCH);
        session.readFor(10ms);
        erased = session.screen().row(24) == SectionOnePrompt;
    }
    EXPECT_TRUE(erased) << session.screen().text();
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
// break key reaches the program alone, and make ends with its status,
// saying nothing.
TEST(TerminalRunTest, MakeRunEndedByTheBreakKeyEndsWithStatusZeroAndNothingFromMake)
{
    // PROGRAM is a command line for the shell: each word quoted, for a tree
    // whose path holds a space.
    std::string program;
    for (const std::string& word : kit::kalmentroCommandLine()) {
        program += program.empty() ? "'" : " '";
        for (const char character : word) {
            program += character == '\'' ? std::string(R"('\'')") : std::string(1, character);
        }
        program += "'";
    }
    // Nothing from a make this suite may run under.
    const kit::Command command{
        {"make", "--no-print-directory", "-C", KALMENTRO_SOURCE_DIR, "-o", "build", "run", "PROGRAM=" + program},
        {{"TERM", "xterm"}, {"MAKEFLAGS", std::nullopt}, {"MFLAGS", std::nullopt}, {"MAKELEVEL", std::nullopt}}};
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

// A full run sends the bytes drawn in memory for the same keys, whatever
// TERM says or if it is not set; a larger window is erased once more when
// the screen is taken, since the painted cells cover the 80x25 alone.
struct BytesCase {
    const char* name;
    const char* term; // unset where null
    int columns = ScreenColumns;
    int rows = ScreenRows;
};

class TerminalBytesTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(TerminalBytesTest, AFullRunSendsTheBytesDrawnInMemory)
{
    const BytesCase& c = GetParam();
    kit::MemoryTerminal memory;
    memory.type(kit::runKeys(kit::AllA));
    runQuestionnaire(memory);
    std::string expected = memory.written();
    if (c.columns > ScreenColumns || c.rows > ScreenRows) {
        constexpr std::string_view Taken = "\x1b[?25l\x1b[1;24r";
        ASSERT_TRUE(expected.starts_with(Taken));
        expected.insert(Taken.size(), "\x1b[2J");
    }

    kit::Command command = kit::kalmentroCommand();
    command.environment["TERM"] = c.term == nullptr ? std::nullopt : std::optional<std::string>(c.term);
    PtyChild session(command, {.columns = c.columns, .rows = c.rows, .rawOutput = true});
    ASSERT_TRUE(session.waitForRawMode());
    session.type(kit::runKeys(kit::AllA));
    ASSERT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.output().size(), expected.size());
    EXPECT_TRUE(session.output() == expected) << "the bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalBytesTest,
                         ::testing::Values(BytesCase{"Xterm", "xterm"},
                                           BytesCase{"Xterm256InALargerWindow", "xterm-256color", 100, 30},
                                           BytesCase{"GnuScreensEntry", "screen"},
                                           BytesCase{"TmuxsEntryInAWiderWindow", "tmux-256color", 81, 25},
                                           BytesCase{"TermUnset", nullptr},
                                           BytesCase{"TermUnknownInATallerWindow", "no-such-terminal", 80, 26}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace kalmentro

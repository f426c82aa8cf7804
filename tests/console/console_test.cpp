/*
 * Drives a Console over an in-memory terminal whose input the test writes ahead, then checks the
 * screen model, the lines returned and the reason given when a run ends. The fixture opens and
 * clears the console first, so positions count from row 1, column 1. Keys, breaks, resizes and
 * other events that are queued are met in order once the console waits for input, while
 * raiseBreakNow acts during printing. When the queue runs dry the input has ended, and the waiting
 * call throws RunEnded; tests that leave out the Enter rely on this.
 */
#include "console/console.h"

#include "console/run_ended.h"
#include "kit/memory_terminal.h"
#include "support/printers.h"

#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using kit::MemoryTerminal;

using testing::rowText;

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        console.open();
        console.clearScreen();
    }

    [[nodiscard]] Position position() const { return console.screen().position(); }
    [[nodiscard]] std::string row(int r) const { return rowText(console.screen(), r); }

    // Declared before the console, which holds on to it and still writes to it from its
    // destructor.
    MemoryTerminal terminal;
    Console console{terminal};
};

// --- printing ---------------------------------------------------------------

struct FitCase {
    const char* name;
    int startColumn;
    int length;
    Position end; // the output position afterwards
};

// An item is kept whole where it can be: if it is longer than the rest of the row it starts on the
// next one, and only there is it broken at column 80.
class ConsoleFitRuleTest : public ConsoleTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(ConsoleFitRuleTest, AnItemThatDoesNotFitTheRestOfTheRowStartsOnTheNext)
{
    const FitCase c = GetParam();
    // Brings the output position to the start column: 30 dots for column 31, and an empty text for
    // column 1, which moves nothing.
    console.printText(std::string(static_cast<std::size_t>(c.startColumn - 1), '.'));
    console.printText(std::string(static_cast<std::size_t>(c.length), 'x'));
    EXPECT_EQ(position(), c.end);
}

// From column 31 there are 50 columns left. Fifty characters fill them and the position moves on
// to row 2, column 1; 51 go to row 2 as a whole and end before column 52. A hundred at column 1
// also skip to row 2, fill it, and put 20 on row 3, ending at column 21.
INSTANTIATE_TEST_SUITE_P(Items, ConsoleFitRuleTest,
                         ::testing::Values(FitCase{"FitsExactly", 31, 50, {2, 1}},
                                           FitCase{"OneTooLong", 31, 51, {2, 52}},
                                           FitCase{"EightyAtColumnOne", 1, 80, {2, 1}},
                                           FitCase{"HundredAtColumnOne", 1, 100, {3, 21}},
                                           FitCase{"EmptyText", 31, 0, {1, 31}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ConsoleTest, AHundredCharacterTextAtColumnOneLeavesRowOneEmpty)
{
    console.printText(std::string(100, 'x'));
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(2), std::string(80, 'x'));
    EXPECT_EQ(row(3), std::string(20, 'x'));
}

// The full row already moves the position to row 2, and the line end then moves it to row 3, which
// leaves row 2 empty.
TEST_F(ConsoleTest, AnEightyCharacterLineIsFollowedByAnEmptyRow)
{
    console.printLine(std::string(80, 'x'));
    console.printLine("next");
    EXPECT_EQ(row(1), std::string(80, 'x'));
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(row(3), "next");
}

TEST_F(ConsoleTest, TheScoreLineSpacesTheNumberByItsListForm)
{
    console.printText("Score:  ");
    console.printNumber(17.0F);
    console.printLine(" (52)");
    // Two blanks from the text and one for the missing sign come before 17; the number's own
    // closing blank and the one in " (52)" come after it.
    EXPECT_EQ(row(1), "Score:   17  (52)");
}

TEST(ListFormTest, IsSignPositionDigitsAndOneBlank)
{
    // Two values part from the general form: negative zero loses its sign, and 123456789, whose
    // nearest float is 123456792, is written with all its digits instead of an exponent.
    const std::pair<float, std::string_view> cases[] = {
        {0.0F, " 0 "},   {-0.0F, " 0 "}, {53.0F, " 53 "},
        {17.0F, " 17 "}, {-3.0F, "-3 "}, {123456789.0F, " 123456792 "},
        {0.5F, " 0.5 "},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(listForm(value), expected) << value;
    }
}

TEST_F(ConsoleTest, ClearAfterYellowLeavesYellowBlanksAndKeepsTheColour)
{
    console.setForeground(TextColor::Yellow);
    console.clearScreen();
    // A cell far from any text shows that clearing fills the whole screen with blanks in the
    // current colour, not in a default one.
    EXPECT_EQ(console.screen().cell({12, 40}), (Cell{' ', TextColor::Yellow}));
    EXPECT_EQ(console.screen().color(), TextColor::Yellow);
}

// --- readLine -----------------------------------------------------------------

struct LineCase {
    const char* name;
    std::string_view typed; // up to and including the Enter
    std::string_view line;  // what readLine returns
};

class ConsoleReadLineTest : public ConsoleTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ConsoleReadLineTest, ReturnsTheEditedLineAndShowsIt)
{
    const LineCase c = GetParam();
    terminal.type(c.typed);
    EXPECT_EQ(console.readLine(">"), c.line);
    std::string shown = ">" + std::string(c.line);
    // Row text comes without its trailing blanks, so the expected text is trimmed too: the line "
    // b " is returned whole but shown as ">  b". The prompt character guarantees that there is
    // something to stop at.
    EXPECT_EQ(row(1), shown.erase(shown.find_last_not_of(' ') + 1));
    EXPECT_EQ(position(), (Position{2, 1}));
}

// Octal \177 ends after three digits, so the c after it stays a letter; a hexadecimal escape would
// swallow it. In EscErasesTheLine the first Esc is followed by another and so counts as the key,
// while the second begins a sequence that is ignored. In IgnoredKeys an Esc directly followed by x
// is one ignored key: it neither erases the line nor types an x. The two bytes of a non-ASCII
// letter add nothing either.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleReadLineTest,
    ::testing::Values(LineCase{"Backspace", "ab\177c\r", "ac"}, LineCase{"CtrlHIsBackspace", "ab\x08\r", "a"},
                      LineCase{"LeftArrowIsBackspace", "ab\x1b[Dc\r", "ac"},
                      LineCase{"BackspaceOnAnEmptyLine", "\177\177a\r", "a"},
                      LineCase{"EscErasesTheLine", "abc\033\033[Zd\r", "d"},
                      LineCase{"IgnoredKeys", "a\x1b[C\x1b[H\x1b[3~\t\x1bOP\x03\033x\xc3\xa9\r", "a"},
                      LineCase{"BlanksAreKept", "  b \r", "  b "}, LineCase{"EmptyEntry", "\r", ""},
                      LineCase{"LineFeedIsEnter", "b\n", "b"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ConsoleTest, EscAloneErasesTheWholeLineBackToThePrompt)
{
    terminal.type("abc\x1b");
    // Separates the Esc from the d. Without it the two would come together and be taken as one
    // ignored key, like the Esc and x in the key cases.
    terminal.pause();
    terminal.type("d\r");
    EXPECT_EQ(console.readLine("> "), "d");
    EXPECT_EQ(row(1), "> d");
}

TEST_F(ConsoleTest, AnEscLeftUnfinishedByTheEndOfInputIsStillTheEscKey)
{
    terminal.type("abc\x1b");
    EXPECT_THROW(console.readLine("> "), RunEnded);
    // The line was erased before the run ended, so just the prompt is left, its blank trimmed.
    EXPECT_EQ(row(1), ">");
    EXPECT_TRUE(terminal.inputEnded());
}

TEST_F(ConsoleTest, TheLineHoldsAtMost255CharactersWhileEditingKeysStillWork)
{
    // 255 of the 300 are kept. The backspace brings the line to 254, and y fills the last place
    // again.
    terminal.type(std::string(300, 'x') + "\177y\r");
    const std::string line = console.readLine("");
    EXPECT_EQ(line, std::string(254, 'x') + "y");
    // 255 characters take three full rows and 15 columns of row 4; Enter then moves to row 5.
    EXPECT_EQ(position(), (Position{5, 1}));
}

TEST_F(ConsoleTest, ALineWrapsAtColumn80AndBackspaceErasesBackAcrossTheRow)
{
    // Five of the 85 characters wrap to row 2. Five backspaces clear them, and the sixth steps
    // back to row 1 and erases column 80, where the position stays.
    terminal.type(std::string(85, 'x') + std::string(6, '\x7f'));
    EXPECT_THROW(console.readLine(""), RunEnded); // input ends while the line is open
    EXPECT_EQ(row(1), std::string(79, 'x'));
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(position(), (Position{1, 80}));
}

TEST_F(ConsoleTest, EnterOnRow24ScrollsTheScreenUp)
{
    for (int r = 1; r < 24; ++r) {
        console.printLine("line " + std::to_string(r));
    }
    terminal.type("a\r");
    console.readLine("prompt>");
    EXPECT_EQ(row(1), "line 2");
    EXPECT_EQ(row(23), "prompt>a");
    EXPECT_EQ(position(), (Position{24, 1}));
}

TEST_F(ConsoleTest, KeysTypedAheadAreTakenInOrderByTheNextPromptsAndPauses)
{
    terminal.type("\x1b[Ba\rb\r");
    console.printLine("a screen being printed");
    console.waitForAnyKey(); // the arrow, one key for all its bytes
    EXPECT_EQ(console.readLine(""), "a");
    EXPECT_EQ(console.readLine(""), "b");
}

TEST_F(ConsoleTest, CtrlCEndsAPause)
{
    // Written in octal because \x03a would be read as a single character, the a being a
    // hexadecimal digit.
    terminal.type("\003a\r");
    console.waitForAnyKey();
    EXPECT_EQ(console.readLine(""), "a");
}

// --- ending the run -----------------------------------------------------------

TEST_F(ConsoleTest, TheBreakKeyInReadLineEndsAtOnceAndLeavesTheTypedCharacters)
{
    terminal.type("ab");
    terminal.pressBreak();
    // Comes after the break and is thrown away with the rest of the input, so nothing typed for
    // this prompt can reach a later reader.
    terminal.type("c\r");
    EXPECT_THROW(console.readLine("> "), RunEnded);
    EXPECT_EQ(row(1), "> ab");
    EXPECT_TRUE(terminal.inputDiscarded());
    EXPECT_EQ(terminal.bytesLeft(), 0U);
}

// Unlike in answer entry, the break alone does not end a pause: x does, and the keys behind it are
// discarded.
TEST_F(ConsoleTest, TheBreakKeyDuringAPauseEndsTheRunAtTheNextKey)
{
    terminal.pressBreak();
    terminal.type("x");
    terminal.type("more keys");
    EXPECT_THROW(console.waitForAnyKey(), RunEnded);
    EXPECT_TRUE(terminal.inputDiscarded());
}

TEST_F(ConsoleTest, ABreakWhilePrintingIsSeenAtTheNextTextOrNumberOnly)
{
    terminal.raiseBreakNow();
    console.clearScreen();
    console.setForeground(TextColor::Yellow);
    console.printLine();
    // Even an empty text is a check point. The same holds for printLine with an empty argument
    // below, although printLine without one is not.
    EXPECT_THROW(console.printText(""), RunEnded);
    // Raised anew for each call, so that each has a break of its own to notice.
    terminal.raiseBreakNow();
    EXPECT_THROW(console.printNumber(1.0F), RunEnded);
    terminal.raiseBreakNow();
    EXPECT_THROW(console.printLine(""), RunEnded);
}

TEST_F(ConsoleTest, EndOfInputEndsTheRunOnceTheKeysBeforeItAreUsed)
{
    terminal.type("a\r");
    EXPECT_EQ(console.readLine(""), "a");
    EXPECT_THROW(console.waitForAnyKey(), RunEnded);
}

TEST(ConsoleOpenTest, ASmallWindowWaitsUntilItIsLargeEnough)
{
    MemoryTerminal terminal({70, 20});
    // 79 x 30 is high enough but one column short, so the wait goes on and the message is written
    // again with the new size; 100 x 30 ends it.
    terminal.resizeTo({79, 30});
    terminal.resizeTo({100, 30});
    Console console{terminal};
    console.open();
    EXPECT_NE(terminal.written().find("Please enlarge the window to 80 x 25 (it is 70 x 20 now)."), std::string::npos);
    EXPECT_NE(terminal.written().find("(it is 79 x 30 now)"), std::string::npos);
    console.close();
    EXPECT_FALSE(terminal.isTaken());
}

TEST(ConsoleOpenTest, TheBreakKeyEndsTheWaitForALargerWindow)
{
    MemoryTerminal terminal({70, 20});
    terminal.pressBreak();
    Console console{terminal};
    EXPECT_THROW(console.open(), RunEnded);
}

TEST(ConsoleCloseTest, TheDestructorGivesTheTerminalBack)
{
    MemoryTerminal terminal;
    {
        Console console{terminal};
        console.open();
        EXPECT_TRUE(terminal.isTaken());
    }
    EXPECT_FALSE(terminal.isTaken());
    // The last bytes show the cursor again, so the shell does not get a terminal with a hidden
    // one.
    EXPECT_TRUE(terminal.written().ends_with("\x1b[?25h"));
}

// --- why the run ended ----------------------------------------------------------

struct WayOutCase {
    const char* name;
    std::function<void(MemoryTerminal&)> script;
    bool atPause; // a pause, else answer entry
    RunEnded::Reason reason;
};

// Runs the script first, so its events are already queued when the console begins to wait, and
// then checks the reason carried by the exception. Reaching the line after the wait is itself a
// failure.
class ConsoleWayOutTest : public ConsoleTest, public ::testing::WithParamInterface<WayOutCase> {};

TEST_P(ConsoleWayOutTest, SaysWhyTheRunEnded)
{
    const WayOutCase& c = GetParam();
    c.script(terminal);
    try {
        if (c.atPause) {
            console.waitForAnyKey();
        } else {
            console.readLine("> ");
        }
        ADD_FAILURE() << "the run went on";
    } catch (const RunEnded& ended) {
        EXPECT_EQ(ended.reason, c.reason);
    }
}

// At a pause a break needs a key after it, while Terminate ends the run by itself. "ab" without an
// Enter leaves the line open until the input runs out.
INSTANTIATE_TEST_SUITE_P(
    Ways, ConsoleWayOutTest,
    ::testing::Values(
        WayOutCase{"BreakInAnswerEntry", [](MemoryTerminal& script) { script.pressBreak(); }, false,
                   RunEnded::Reason::Break},
        WayOutCase{"BreakAtAPauseThenAKey",
                   [](MemoryTerminal& script) {
                       script.pressBreak();
                       script.type("x");
                   },
                   true, RunEnded::Reason::Break},
        WayOutCase{"InputEnds", [](MemoryTerminal& script) { script.type("ab"); }, false, RunEnded::Reason::InputEnded},
        WayOutCase{"TerminalLost", [](MemoryTerminal& script) { script.arrive(Event::Kind::Lost); }, false,
                   RunEnded::Reason::Lost},
        WayOutCase{"TerminateAtAPause", [](MemoryTerminal& script) { script.arrive(Event::Kind::Terminate); }, true,
                   RunEnded::Reason::Terminate}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ConsoleTest, ContinuedAfterAStopRedrawsTheScreenAndTheLineGoesOn)
{
    console.printLine("before the stop");
    terminal.type("ab");
    terminal.arrive(Event::Kind::Continued);
    terminal.type("c\r");
    // Counted after open() has sent its own scrolling region, so a match can come only from the
    // redraw inside readLine.
    const std::size_t before = terminal.written().size();
    EXPECT_EQ(console.readLine("> "), "abc");
    const std::string after = terminal.written().substr(before);
    EXPECT_NE(after.find("\x1b[1;24r"), std::string::npos); // drawn anew, scrolling region and all
    EXPECT_EQ(row(1), "before the stop");
    EXPECT_EQ(row(2), "> abc");
}

} // namespace
} // namespace kalmentro

// The encoder's bytes: lean clears once every cell is painted, no erase
// left to paint anything, and the give-back, which a fatal signal's handler
// makes without allocating: the same as a normal end sends, for every
// output position.
#include "console/vt/vt_encoder.h"

#include "console/console.h"
#include "kit/emulator.h"
#include "kit/memory_terminal.h"
#include "kit/run_keys.h"
#include "mainsequence/main_sequence.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

// What is on the screen before a clear, and the bytes of that clear: blanks
// over the text alone, short gaps written through, long ones moved over.
struct ClearCase {
    const char* name;
    std::function<void(Console&)> before;
    std::string clearBytes;
};

class LeanClearTest : public ::testing::TestWithParam<ClearCase> {};

TEST_P(LeanClearTest, BlanksOnlyWhatHoldsText)
{
    std::string cleared; // outlives the console, whose end writes too
    kit::MemoryTerminal terminal;
    Console console(terminal);
    console.open();
    console.clearScreen(); // every cell painted
    GetParam().before(console);
    terminal.onWrite = [&cleared](std::string_view bytes) { cleared += bytes; };
    console.clearScreen();
    EXPECT_EQ(cleared, GetParam().clearBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, LeanClearTest,
    ::testing::Values(
        ClearCase{"NothingShown", [](Console&) {}, ""},
        ClearCase{"OneLineOfText", [](Console& c) { c.printText("Hello, world"); }, "\r" + std::string(12, ' ') + "\r"},
        ClearCase{"AShortGapWrittenThrough", [](Console& c) { c.printText("ab    cd"); },
                  "\r" + std::string(8, ' ') + "\r"},
        ClearCase{"ALongGapMovedOver", [](Console& c) { c.printText("ab" + std::string(38, ' ') + "cd"); },
                  "\r  \x1b[38C  \r"},
        ClearCase{"TwoRows",
                  [](Console& c) {
                      c.printLine("ab");
                      c.printText("cd");
                  },
                  "\x1b[H  \r\n  \x1b[H"},
        // The row scrolled in was painted blank: it is not blanked again.
        ClearCase{"AFullRowThatScrolled",
                  [](Console& c) {
                      printEmptyLines(c, 23);
                      c.printText(std::string(80, 'z'));
                  },
                  "\x1b[23H" + std::string(80, ' ') + "\x1b[H"}),
    [](const auto& test) { return std::string(test.param.name); });

// The first screen, a continue and a resize paint every cell: nothing in
// the 80x25 is left to an erase, whose colour is the terminal's choice.
TEST(PaintedCellsTest, NoEraseIsSentInAnEightyByTwentyFiveWindow)
{
    kit::MemoryTerminal terminal;
    const std::string keys = kit::runKeys(kit::AllA);
    terminal.type(keys.substr(0, 3));
    terminal.arrive(Event::Kind::Continued);
    terminal.type(keys.substr(3, 4));
    terminal.resizeTo({ScreenColumns, ScreenRows});
    terminal.type(keys.substr(7));
    runQuestionnaire(terminal);
    const std::string& written = terminal.written();
    for (const std::string_view erase : {"\x1b[2J", "\x1b[J", "\x1b[K", "\x1b[X", "\x1b[1X"}) {
        EXPECT_EQ(written.find(erase), std::string::npos) << "an erase";
    }
    EXPECT_NE(written.find("Your score from this questionairre:"), std::string::npos) << "the run did not end";
}

TEST(GiveBackBytesTest, TheShortestMoveFromHomeThenTheAttributesAndTheCursor)
{
    EXPECT_EQ(VtEncoder::closing({1, 1}).view(), "\x1b[r\x1b[0m\x1b[?25h");
    EXPECT_EQ(VtEncoder::closing({3, 1}).view(), "\x1b[r\x1b[3H\x1b[0m\x1b[?25h");
    EXPECT_EQ(VtEncoder::closing({1, 9}).view(), "\x1b[r\x1b[1;9H\x1b[0m\x1b[?25h");
    EXPECT_EQ(VtEncoder::closing({25, 80}).view(), "\x1b[r\x1b[25;80H\x1b[0m\x1b[?25h");
}

TEST(GiveBackBytesTest, LeavesEveryPositionWithNoRegionTheCursorShownAndPlainText)
{
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            kit::Emulator emulator;
            emulator.feed("\x1b[1;24r\x1b[?25l\x1b[93;40m"); // as while the screen is taken
            emulator.feed(VtEncoder::closing({row, column}).view());
            ASSERT_EQ(emulator.cursor(), (Position{row, column})) << "row " << row << ", column " << column;
            ASSERT_TRUE(emulator.cursorVisible());
            // No region: a line feed on row 25 scrolls the whole screen.
            emulator.feed("\x1b[25Hx\n");
            ASSERT_EQ(emulator.row(24), "x") << "row " << row << ", column " << column;
            ASSERT_EQ(emulator.cell({24, 1}).foreground, kit::Emulator::DefaultColor);
        }
    }
}

} // namespace
} // namespace kalmentro

/*
 * Exercises Screen as a model of cells, colour and output position. The tests place the position
 * where the rules change, such as column 80, row 24 or the top left corner, make a few calls, and
 * read cells, rows or the position back. Rows and columns count from 1. Rows 1 to 24 scroll, while
 * row 25 keeps its text.
 */
#include "console/screen.h"

#include "support/printers.h"

#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using testing::rowText;

// Rows 1 to 24 hold the letters a to x; the position is on row 24, column 2.
Screen lettered()
{
    Screen screen;
    // The loop ends 23 rows, a to w, which leaves the position on row 24. The x gets no line end,
    // since one there would scroll the a off the top.
    for (char letter = 'a'; letter < 'x'; ++letter) {
        screen.write({&letter, 1});
        screen.lineEnd();
    }
    screen.write("x");
    return screen;
}

TEST(ScreenTest, ClearBlanksEveryCellInTheCurrentColourAndGoesHome)
{
    // Starting away from row 1, column 1 makes the move home visible.
    Screen screen({5, 7});
    screen.setColor(TextColor::Yellow);
    screen.clear();
    EXPECT_EQ(screen.position(), (Position{1, 1}));
    EXPECT_EQ(screen.color(), TextColor::Yellow);
    for (const Position at : {Position{1, 1}, Position{13, 40}, Position{25, 80}}) {
        EXPECT_EQ(screen.cell(at), (Cell{' ', TextColor::Yellow})) << "row " << at.row << ", column " << at.column;
    }
}

TEST(ScreenTest, ACharacterWrittenInColumn80MovesThePositionToTheNextRowAtOnce)
{
    Screen screen({3, 79});
    screen.write("x");
    // The x fills column 79 and the y column 80; the position is then on row 4 with no third
    // character needed to bring about the wrap.
    screen.write("y");
    EXPECT_EQ(screen.cell({3, 80}).character, 'y');
    EXPECT_EQ(screen.position(), (Position{4, 1}));
}

TEST(ScreenTest, ATextPastTheEndOfRow24ScrollsAndGoesOnInTheRowScrolledIn)
{
    Screen screen({24, 79});
    screen.write("abcd");
    // The a and b fill columns 79 and 80, the wrap scrolls them up to row 23, and cd starts the
    // new row 24. Index 78 is column 79.
    EXPECT_EQ(rowText(screen, 23).substr(78), "ab");
    EXPECT_EQ(rowText(screen, 24), "cd");
    EXPECT_EQ(screen.position(), (Position{24, 3}));
}

TEST(ScreenTest, FitsCountsFromTheOutputColumn)
{
    const Screen screen({1, 11});
    EXPECT_TRUE(screen.fits(70));  // 10 + 70 = 80
    EXPECT_FALSE(screen.fits(71)); // 81
    EXPECT_TRUE(Screen({1, 1}).fits(80));
    EXPECT_FALSE(Screen({1, 1}).fits(81));
}

TEST(ScreenTest, LineEndOnRow23MovesDownWithoutScrolling)
{
    Screen screen = lettered();
    Screen onRow23({23, 10});
    onRow23.lineEnd();
    EXPECT_EQ(onRow23.position(), (Position{24, 1}));
    EXPECT_EQ(rowText(screen, 1), "a");
}

TEST(ScreenTest, LineEndOnRow24ScrollsRowsOneTo24AndBlanksRow24InTheCurrentColour)
{
    Screen screen = lettered();
    // Set after the letters are written, so yellow can come only from the row scrolled in.
    screen.setColor(TextColor::Yellow);
    screen.lineEnd();
    EXPECT_EQ(screen.position(), (Position{24, 1}));
    EXPECT_EQ(rowText(screen, 1), "b");
    EXPECT_EQ(rowText(screen, 23), "x");
    for (int column = 1; column <= ScreenColumns; ++column) {
        ASSERT_EQ(screen.cell({24, column}), (Cell{' ', TextColor::Yellow})) << "column " << column;
    }
}

TEST(ScreenTest, LineEndOnRow25GoesToRow24AndScrollsWhileRow25Stays)
{
    Screen screen({25, 1}); // output reaches row 25 only when it starts there
    screen.write("z");
    screen.lineEnd();
    EXPECT_EQ(screen.position(), (Position{24, 1}));
    EXPECT_EQ(rowText(screen, 25), "z");
}

struct EraseCase {
    const char* name;
    Position writtenAt; // the cell that Backspace erases
};

class ScreenEraseBackTest : public ::testing::TestWithParam<EraseCase> {};

TEST_P(ScreenEraseBackTest, BlanksTheLastCellWrittenAndMovesBackOntoIt)
{
    const EraseCase c = GetParam();
    Screen screen(c.writtenAt);
    screen.write("q");
    screen.setColor(TextColor::Yellow);
    // In the case at row 4, column 80, the write has already wrapped to row 5, column 1, so the
    // erase has to step back over the row's edge.
    screen.eraseBack();
    EXPECT_EQ(screen.position(), c.writtenAt);
    EXPECT_EQ(screen.cell(c.writtenAt), (Cell{' ', TextColor::Yellow}));
}

INSTANTIATE_TEST_SUITE_P(Positions, ScreenEraseBackTest,
                         ::testing::Values(EraseCase{"WithinARow", {5, 9}}, EraseCase{"AcrossAWrappedRow", {4, 80}},
                                           EraseCase{"IntoTheTopLeftCorner", {1, 1}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ScreenTest, EraseBackAtTheTopLeftCornerBlanksItAndStays)
{
    Screen screen;
    screen.setColor(TextColor::Yellow);
    screen.eraseBack();
    EXPECT_EQ(screen.position(), (Position{1, 1}));
    EXPECT_EQ(screen.cell({1, 1}), (Cell{' ', TextColor::Yellow}));
}

} // namespace
} // namespace kalmentro

// The give-back's bytes, which a fatal signal's handler makes without
// allocating: the same as a normal end sends, for every output position.
#include "console/vt/vt_encoder.h"

#include "kit/emulator.h"

#include <gtest/gtest.h>

#include <string>

namespace kalmentro {
namespace {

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

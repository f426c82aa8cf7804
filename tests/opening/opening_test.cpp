/*
 * Plays the title and the introduction on an in-memory terminal and checks the rows, colours and
 * cursor position that result. Each test queues one space as the key for the pause, opens the
 * console and then calls the screen function. The title is read after its function returns. The
 * introduction is captured by a hook while the pause key is being read, since the clear at its end
 * wipes the text.
 */
#include "opening/opening.h"

#include "kit/memory_terminal.h"

#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kalmentro {
namespace {

using testing::rowText;

TEST(TitleScreenTest, TakesTwentyThreeLinesWithAYellowPauseAndReturnsInGrey)
{
    kit::MemoryTerminal terminal;
    terminal.type(" ");
    Console console{terminal};
    console.open();
    showTitle(console);
    const Screen& screen = console.screen();
    EXPECT_EQ(rowText(screen, 4), "                            KALMENTRO");
    EXPECT_EQ(rowText(screen, 11), "               A SELF-ANALYZING QUESTIONAIRRE BASED ON THE BOOK");
    EXPECT_EQ(rowText(screen, 12), "            VORTHANGEL, AUTHORS UNKNOWN");
    EXPECT_EQ(rowText(screen, 16), "                        IBM VERSION BY ZORVANEL");
    EXPECT_EQ(rowText(screen, 19), "                                 MARCH, 1988");
    EXPECT_EQ(rowText(screen, 23), "                         PRESS ANY KEY TO CONTINUE");
    EXPECT_EQ(screen.cell({4, 29}).color, TextColor::LightGrey);
    // Columns count from 1, so the 24 leading spaces of row 16 put its first letter in column 25.
    EXPECT_EQ(screen.cell({16, 25}).color, TextColor::Yellow);
    EXPECT_EQ(screen.cell({19, 34}).color, TextColor::LightGrey);
    EXPECT_EQ(screen.cell({23, 26}).color, TextColor::Yellow);
    EXPECT_EQ(screen.position(), (Position{24, 1}));
    EXPECT_EQ(screen.color(), TextColor::LightGrey);
}

TEST(IntroductionScreenTest, HasAGreyHeadingAYellowPauseAndEndsOnAYellowClearScreen)
{
    kit::MemoryTerminal terminal;
    std::string shown;
    terminal.type(" ");
    Console console{terminal};
    console.open();
    terminal.beforeRead = [&](char) {
        for (int row = 1; row <= ScreenRows; ++row) {
            shown += rowText(console.screen(), row) + "\n";
        }
        EXPECT_EQ(console.screen().cell({1, 31}).color, TextColor::LightGrey);
        EXPECT_EQ(console.screen().cell({5, 1}).color, TextColor::Yellow);
    };
    showIntroduction(console);
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "                              INTRODUCTION:");
    // The line feeds on both sides require the pause text to have a row to itself, whichever row
    // that is.
    EXPECT_NE(shown.find("\n                          Press any key to continue\n"), std::string::npos);
    EXPECT_EQ(console.screen().position(), (Position{1, 1}));
    // The blank cell itself must be yellow, not only the colour for what is written next.
    EXPECT_EQ(console.screen().cell({1, 1}), (Cell{' ', TextColor::Yellow}));
    EXPECT_EQ(console.screen().color(), TextColor::Yellow);
}

} // namespace
} // namespace kalmentro

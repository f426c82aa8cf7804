#pragma once

#include "kit/emulator.h"

#include <gtest/gtest.h>

#include <string>

namespace kalmentro {

// The screen as the shell gets it back: the cursor shown, the terminal's
// own colours and the whole window scrolling.
inline void expectScreenGivenBack(kit::Emulator& screen)
{
    EXPECT_TRUE(screen.cursorVisible()) << "the cursor";
    const int rows = screen.rows();
    const int columns = screen.columns();
    const std::string last = "\x1b[" + std::to_string(rows) + "H";
    screen.feed(last + "\x1b[" + std::to_string(columns) + "Gx");
    const kit::Emulator::CellView written = screen.cell({rows, columns});
    EXPECT_EQ(written.foreground, kit::Emulator::DefaultColor) << "the colours";
    EXPECT_EQ(written.background, kit::Emulator::DefaultColor) << "the colours";
    // A line feed on the last row moves row 2 up to row 1.
    screen.feed("\x1b[2H\x1b[2Krow 2");
    screen.feed(last + "\n");
    EXPECT_EQ(screen.row(1), "row 2") << "a scrolling region";
}

} // namespace kalmentro

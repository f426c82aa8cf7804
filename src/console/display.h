#pragma once

#include "console/screen.h"

#include <optional>
#include <string>
#include <string_view>

namespace kalmentro {

// The screen model together with the bytes that make an xterm-compatible
// terminal show the same. Every change goes to the model and appends its
// bytes; bytes() hands them over to be written at once.
//
// What is sent, and why:
//   ESC[?25l / ESC[?25h    hide / show the cursor
//   ESC[1;24r              rows 1-24 scroll, row 25 stays (moves the cursor home)
//   ESC[r                  scrolling region back to the whole screen
//   ESC[0;37;40m / ESC[0;93;40m   light grey / bright yellow on explicit black,
//                          when the terminal's colours are not known
//   ESC[37m / ESC[93m      the foreground alone, when black is already in force
//   ESC[0m                 the terminal's own colours again, at the end
//   ESC[2J                 erase the screen in the current colour
//   ESC[<row>;<col>H       move the cursor (ESC[H for home, ESC[<row>H for column 1)
//   CR LF                  line end; on row 24 the LF scrolls rows 1-24
//   BS SP BS               erase the character left of the cursor
//   ESC[X                  erase the character under the cursor
// A character written in column 80 leaves the terminal waiting to wrap; the
// line end sent straight after it moves the cursor, so autowrap is never used.
class Display {
public:
    [[nodiscard]] const Screen& screen() const { return screen_; }

    // Takes the terminal as found: hides the cursor, sets the scrolling region.
    void open();
    // Gives the terminal back: whole-screen scrolling, its own colours, the
    // cursor visible on the output position. Forgets what the terminal shows;
    // the model stays, to be drawn again by repaint.
    void close();

    void setColor(TextColor color) { screen_.setColor(color); }
    void clear();
    // Writes the characters from the output position on, wrapping after
    // column 80 by a line end.
    void print(std::string_view text);
    void lineEnd();
    void eraseBack();
    void showCursor(bool visible);

    // Draws the whole model again on a terminal whose state is unknown.
    void repaint();

    [[nodiscard]] const std::string& bytes() const { return bytes_; }
    void clearBytes() { bytes_.clear(); } // keeps the buffer for the next operation

private:
    void syncColor(TextColor color);
    void syncCursorVisibility(bool visible);
    void moveCursor(Position to);
    void sendLineEnd(int fromRow);

    Screen screen_;
    bool cursorShown_ = false;
    std::string bytes_;
    // What the terminal has, where known.
    std::optional<Position> cursor_;
    std::optional<TextColor> color_;
    std::optional<bool> cursorVisible_;
};

} // namespace kalmentro

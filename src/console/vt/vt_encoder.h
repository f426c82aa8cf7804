#pragma once

#include "console/screen.h"
#include "console/screen_change.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kalmentro {

// The bytes that make an xterm-compatible terminal show what the screen
// model shows. It tracks what the terminal has (colour, cursor position and
// visibility) so nothing redundant is sent, and forgets it when unsure.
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
//
// A terminal that erases in its own default colours rather than the current
// one (no bce, as GNU screen and tmux) gets no erase it would show wrongly:
// the screen is cleared with blanks (only where the screen shows something
// else), the row a scroll brings in is painted with blanks and a character
// is erased by writing a blank; the one ESC[2J, when the screen is taken in
// a larger window, is for the room beyond the 80x25. Without ech, ESC[X is
// not sent either.
struct TerminalCapabilities {
    bool erasesInCurrentColor = true; // terminfo's bce
    bool erasesCharacters = true;     // terminfo's ech
    bool operator==(const TerminalCapabilities&) const = default;
};

class VtEncoder {
public:
    explicit VtEncoder(TerminalCapabilities capabilities = {}) : capabilities_(capabilities) {}

    // Whether the window has room beyond the 80x25, where nothing shown
    // before may stay: taking the screen for a redraw, or without bce, then
    // erases the whole window first; with bce the first clear erases it all.
    void setWindowLarger(bool larger) { windowLarger_ = larger; }

    // Appends the bytes for one change; the model already holds it.
    void show(const Screen& model, const ScreenChange& change);
    // Draws the whole model on a terminal whose state is unknown.
    void redraw(const Screen& model);
    // One line of text alone on a cleared screen.
    void message(std::string_view text);
    // Gives the terminal back: whole-screen scrolling, its own colours, the
    // cursor visible where given. Forgets what the terminal shows.
    void close(Position cursorAt);
    // The bytes close sends: made without allocating, so that a signal
    // handler can make them too.
    struct Closing {
        std::array<char, 24> bytes{}; // the longest is 21
        std::size_t size = 0;
        [[nodiscard]] std::string_view view() const { return {bytes.data(), size}; }
        Closing& operator+=(char character) noexcept
        {
            bytes[size++] = character;
            return *this;
        }
        Closing& operator+=(std::string_view text) noexcept
        {
            for (const char character : text) {
                *this += character;
            }
            return *this;
        }
    };
    [[nodiscard]] static Closing closing(Position cursorAt) noexcept;

    [[nodiscard]] const std::string& bytes() const { return bytes_; }
    void clearBytes() { bytes_.clear(); } // keeps the buffer for the next operation

private:
    void take(bool clearFollows);
    void clear(const Screen& model);
    void write(const Screen& model, Position from, std::string_view text);
    void lineEnd(const Screen& model, Position from);
    void eraseBack(const Screen& model, Position from);
    void syncColor(TextColor color);
    void syncCursorVisibility(bool visible);
    void moveCursor(Position to);
    void sendLineEnd(TextColor color, Position from);
    void writeBlanks(int row, int count);

    TerminalCapabilities capabilities_;
    bool windowLarger_ = false;
    std::string bytes_;
    // What the terminal has, where known.
    std::optional<Position> cursor_;
    std::optional<TextColor> color_;
    std::optional<bool> cursorVisible_;
    // Without bce: the model as the terminal shows it, where that is known.
    std::optional<Screen> shown_;
};

} // namespace kalmentro

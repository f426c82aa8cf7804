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
// visibility, and the cells shown) so nothing redundant is sent, and forgets
// it when unsure.
//
// What is sent, and why:
//   ESC[?25l / ESC[?25h    hide / show the cursor
//   ESC[1;24r              rows 1-24 scroll, row 25 stays (moves the cursor home)
//   ESC[r                  scrolling region back to the whole screen
//   ESC[0;37;40m / ESC[0;93;40m   light grey / bright yellow on explicit black,
//                          when the terminal's colours are not known
//   ESC[37m / ESC[93m      the foreground alone, when black is already in force
//   ESC[0m                 the terminal's own colours again, at the end
//   ESC[<row>;<col>H       move the cursor (ESC[H for home, ESC[<row>H for column 1)
//   ESC[<n>C               move the cursor right, over cells left as they are
//   CR LF                  line end; on row 24 the LF scrolls rows 1-24
//   BS SP BS               erase the character left of the cursor
//   ESC[2J                 the room beyond the 80x25 in a larger window
//   ESC[2J / ESC[X         erase the screen / the character under the cursor,
//                          on the page alone
// A character written in column 80 leaves the terminal waiting to wrap; the
// move sent straight after it is a CR or an explicit one, so autowrap is
// never used and the bottom-right cell scrolls nothing.
//
// Terminals differ in the colour they erase in: the current one (bce, as
// xterm), or their own default (GNU screen, whatever TERM it is told, and
// whatever reaches the program through sudo, ssh or a container). Nothing
// here counts on either: every cell is painted with blanks the first time
// and whenever the terminal's contents may be lost, and after that only the
// cells that change are written, the row a scroll brings in included.
//
// The one terminal whose erase is known is the page's own, which erases in
// the current colour and takes the erase of the screen as the start of a
// new one: there blanks are erased. The way is the type's, so that the page
// carries no painting it never does.
enum class Blanks { Painted, Erased };
template <Blanks Way>
class BasicVtEncoder {
public:
    // Whether the window has room beyond the 80x25, where nothing shown
    // before may stay: taking the screen then erases the whole window first.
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
    void take();
    void followOnShown(const Screen& model, const ScreenChange& change);
    void clear(const Screen& model);
    void paintChanges(const Screen& model);
    void paintRow(const Screen& model, int row);
    void paint(const Screen& model, Position from, int count);
    void write(const Screen& model, Position from, std::string_view text);
    void lineEnd(const Screen& model, Position from);
    void eraseBack(const Screen& model, Position from);
    void syncColor(TextColor color);
    void syncBlack(TextColor color);
    void syncCursorVisibility(bool visible);
    void moveCursor(Position to);
    void advanceCursor(Position from, int count);
    void sendLineEnd(TextColor color, Position from);

    bool windowLarger_ = false;
    std::string bytes_;
    // What the terminal has, where known.
    std::optional<Position> cursor_;
    bool waitingToWrap_ = false; // after column 80: the cursor is there, the next character goes on
    std::optional<TextColor> color_;
    std::optional<bool> cursorVisible_;
    // The model as the terminal shows it, where that is known.
    std::optional<Screen> shown_;
};

extern template class BasicVtEncoder<Blanks::Painted>;
extern template class BasicVtEncoder<Blanks::Erased>;
using VtEncoder = BasicVtEncoder<Blanks::Painted>;
using PageVtEncoder = BasicVtEncoder<Blanks::Erased>;

} // namespace kalmentro

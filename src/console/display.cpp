/*
 * Appends escape bytes just where the wanted cursor position, colour or cursor visibility differs
 * from what the terminal is known to have. An empty optional means unknown, so the next sync sends
 * its bytes in full. Text, line ends and erasures change the screen model as well, and the
 * terminal's cursor is then taken to be where the model's is.
 */
#include "console/display.h"

#include <string_view>

namespace kalmentro {

namespace {

std::string_view foregroundCode(TextColor color) { return color == TextColor::Yellow ? "93" : "37"; }

} // namespace

void Display::open()
{
    // Forgotten first, so that the hide sequence goes out even if the cursor was believed hidden.
    cursorVisible_.reset();
    syncCursorVisibility(false);
    bytes_ += "\x1b[1;24r";
    cursor_ = Position{1, 1};
    color_.reset();
}

void Display::close()
{
    bytes_ += "\x1b[r"; // resetting the region homes the cursor
    cursor_ = Position{1, 1};
    moveCursor(screen_.position());
    bytes_ += "\x1b[0m\x1b[?25h";
    // What the terminal shows from now on is not known.
    cursor_.reset();
    color_.reset();
    cursorVisible_.reset();
}

void Display::syncColor(TextColor color)
{
    if (color_ == color) {
        return;
    }
    // color_ keeps its old value until both ends are appended: from unknown, yellow gives
    // ESC[0;93;40m, from grey just ESC[93m.
    bytes_ += color_ ? "\x1b[" : "\x1b[0;";
    bytes_ += foregroundCode(color);
    bytes_ += color_ ? "m" : ";40m";
    color_ = color;
}

void Display::moveCursor(Position to)
{
    if (cursor_ == to) {
        return;
    }
    if (cursor_ && cursor_->row == to.row && to.column == 1) {
        bytes_ += '\r';
    } else if (to == Position{1, 1}) {
        bytes_ += "\x1b[H";
    } else {
        bytes_ += "\x1b[" + std::to_string(to.row);
        if (to.column != 1) {
            bytes_ += ';' + std::to_string(to.column);
        }
        bytes_ += 'H';
    }
    cursor_ = to;
}

void Display::clear()
{
    syncColor(screen_.color());
    bytes_ += "\x1b[2J";
    screen_.clear();
    moveCursor(screen_.position());
}

void Display::print(std::string_view text)
{
    while (!text.empty()) {
        const Position at = screen_.position();
        // At column 78 there is room for 80 - 78 + 1 = 3 characters, so "abcde" goes out as "abc",
        // a line end and "de".
        const auto room = static_cast<std::size_t>(ScreenColumns) - static_cast<std::size_t>(at.column) + 1;
        const std::string_view piece = text.substr(0, room);
        syncColor(screen_.color());
        moveCursor(at);
        bytes_ += piece;
        for (const char character : piece) {
            screen_.put(character);
        }
        if (piece.size() == room) {
            sendLineEnd(at.row); // the model has given it after column 80 already
        } else {
            cursor_ = screen_.position();
        }
        text.remove_prefix(piece.size());
    }
}

void Display::lineEnd()
{
    const int fromRow = screen_.position().row;
    moveCursor(screen_.position());
    screen_.lineEnd();
    sendLineEnd(fromRow);
}

void Display::sendLineEnd(int fromRow)
{
    if (fromRow >= ScrollAreaRows) {
        syncColor(screen_.color()); // the scrolled-in row is erased in the colour in force
    }
    // A line feed on row 25, below the scrolling region, would not scroll; the jump to row 24 also
    // lands in column 1, so no CR is needed.
    if (fromRow > ScrollAreaRows) {
        bytes_ += "\x1b[24H\n";
    } else {
        bytes_ += "\r\n";
    }
    cursor_ = screen_.position();
}

void Display::eraseBack()
{
    const Position from = screen_.position();
    screen_.eraseBack();
    const Position to = screen_.position();
    syncColor(screen_.color());
    // From column 10 to 9 backspaces do; they cannot be relied on to cross to another row, so any
    // other move is absolute, and ESC[X erases without moving the cursor.
    if (to.row == from.row && to.column == from.column - 1) {
        moveCursor(from);
        bytes_ += "\b \b";
    } else {
        moveCursor(to);
        bytes_ += "\x1b[X";
    }
    cursor_ = to;
}

void Display::showCursor(bool visible)
{
    // Remembered apart from the terminal's state, because open hides the cursor and repaint must
    // bring back what was asked for.
    cursorShown_ = visible;
    syncCursorVisibility(visible);
}

void Display::syncCursorVisibility(bool visible)
{
    if (cursorVisible_ == visible) {
        return;
    }
    bytes_ += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursorVisible_ = visible;
}

void Display::repaint()
{
    open();
    for (int row = 1; row <= ScreenRows; ++row) {
        moveCursor({row, 1});
        for (int column = 1; column <= ScreenColumns; ++column) {
            const Cell& cell = screen_.cell({row, column});
            syncColor(cell.color);
            bytes_ += cell.character;
        }
        cursor_.reset(); // waiting to wrap after column 80
    }
    moveCursor(screen_.position());
    syncCursorVisibility(cursorShown_);
}

} // namespace kalmentro

#include "console/vt/vt_encoder.h"

#include <array>
#include <cstddef>

namespace kalmentro {

namespace {

std::string_view foregroundCode(TextColor color) { return color == TextColor::Yellow ? "93" : "37"; }

// A row or column number's digits, into a std::string or a fixed buffer.
template <typename Bytes>
void appendNumber(Bytes& bytes, int number)
{
    std::array<char, 3> digits{}; // rows and columns have at most three
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0 && count < digits.size());
    while (count > 0) {
        bytes += digits[--count];
    }
}

// The shortest move from where the cursor is known to be, if it is.
template <typename Bytes>
void appendMove(Bytes& bytes, std::optional<Position> from, Position to)
{
    if (from == to) {
        return;
    }
    if (from && from->row == to.row && to.column == 1) {
        bytes += '\r';
    } else if (to == Position{1, 1}) {
        bytes += "\x1b[H";
    } else {
        bytes += "\x1b[";
        appendNumber(bytes, to.row);
        if (to.column != 1) {
            bytes += ';';
            appendNumber(bytes, to.column);
        }
        bytes += 'H';
    }
}

} // namespace

void VtEncoder::show(const Screen& model, const ScreenChange& change)
{
    switch (change.kind) {
    case ScreenChange::Kind::Taken:
        take(true);
        break;
    case ScreenChange::Kind::Cleared:
        clear(model);
        break;
    case ScreenChange::Kind::Written:
        write(model, change.from, change.text);
        break;
    case ScreenChange::Kind::LineEnded:
        lineEnd(model, change.from);
        break;
    case ScreenChange::Kind::ErasedBack:
        eraseBack(model, change.from);
        break;
    case ScreenChange::Kind::Cursor:
        syncCursorVisibility(model.cursorVisible());
        break;
    }
    if (shown_) {
        shown_ = model;
    }
}

void VtEncoder::take(bool clearFollows)
{
    shown_.reset(); // the screen holds whatever was there before
    cursorVisible_.reset();
    syncCursorVisibility(false);
    bytes_ += "\x1b[1;24r";
    // The room beyond the 80x25 is erased, unless the clear to come erases
    // it with the rest: blanks cover the 80x25 alone, and so does a redraw.
    if (windowLarger_ && !(clearFollows && capabilities_.erasesInCurrentColor)) {
        bytes_ += "\x1b[2J";
    }
    cursor_ = Position{1, 1};
    color_.reset();
}

VtEncoder::Closing VtEncoder::closing(Position cursorAt) noexcept
{
    Closing closing;
    closing += "\x1b[r"; // resetting the region homes the cursor
    appendMove(closing, Position{1, 1}, cursorAt);
    closing += "\x1b[0m\x1b[?25h";
    return closing;
}

void VtEncoder::close(Position cursorAt)
{
    bytes_ += closing(cursorAt).view();
    // What the terminal shows from now on is not known.
    shown_.reset();
    cursor_.reset();
    color_.reset();
    cursorVisible_.reset();
}

void VtEncoder::message(std::string_view text)
{
    bytes_ += "\x1b[H\x1b[2J";
    bytes_ += text;
    cursor_.reset();
    shown_.reset();
}

void VtEncoder::syncColor(TextColor color)
{
    if (color_ == color) {
        return;
    }
    bytes_ += color_ ? "\x1b[" : "\x1b[0;";
    bytes_ += foregroundCode(color);
    bytes_ += color_ ? "m" : ";40m";
    color_ = color;
}

void VtEncoder::moveCursor(Position to)
{
    appendMove(bytes_, cursor_, to);
    cursor_ = to;
}

void VtEncoder::clear(const Screen& model)
{
    syncColor(model.color());
    if (capabilities_.erasesInCurrentColor) {
        bytes_ += "\x1b[2J";
    } else {
        const Cell blank{' ', model.color()};
        for (int row = 1; row <= ScreenRows; ++row) {
            int count = ScreenColumns;
            while (shown_ && count > 0 && shown_->cell({row, count}) == blank) {
                --count;
            }
            writeBlanks(row, count);
        }
        shown_ = model;
    }
    moveCursor(model.position());
}

// Blanks in the colour in force from column 1 on.
void VtEncoder::writeBlanks(int row, int count)
{
    if (count == 0) {
        return;
    }
    moveCursor({row, 1});
    bytes_.append(static_cast<std::size_t>(count), ' ');
    if (count == ScreenColumns) {
        cursor_.reset(); // waiting to wrap
    } else {
        cursor_ = Position{row, count + 1};
    }
}

void VtEncoder::write(const Screen& model, Position from, std::string_view text)
{
    Position at = from;
    while (!text.empty()) {
        const auto room = static_cast<std::size_t>(roomInRow(at));
        const std::string_view piece = text.substr(0, room);
        syncColor(model.color());
        moveCursor(at);
        bytes_ += piece;
        if (piece.size() == room) {
            sendLineEnd(model.color(), at);
            at = afterLineEnd(at);
        } else {
            at.column += static_cast<int>(piece.size());
            cursor_ = at;
        }
        text.remove_prefix(piece.size());
    }
}

void VtEncoder::lineEnd(const Screen& model, Position from)
{
    moveCursor(from);
    sendLineEnd(model.color(), from);
}

void VtEncoder::sendLineEnd(TextColor color, Position from)
{
    if (from.row >= ScrollAreaRows) {
        syncColor(color); // the scrolled-in row is erased in the colour in force
    }
    if (from.row > ScrollAreaRows) {
        bytes_ += "\x1b[24H\n";
    } else {
        bytes_ += "\r\n";
    }
    cursor_ = afterLineEnd(from);
    if (from.row >= ScrollAreaRows && !capabilities_.erasesInCurrentColor) {
        writeBlanks(ScrollAreaRows, ScreenColumns); // the row scrolled in is in the terminal's own colours
        bytes_ += '\r';
        cursor_ = Position{ScrollAreaRows, 1};
    }
}

void VtEncoder::eraseBack(const Screen& model, Position from)
{
    const Position to = model.position();
    syncColor(model.color());
    if (to.row == from.row && to.column == from.column - 1) {
        moveCursor(from);
        bytes_ += "\b \b";
    } else if (capabilities_.erasesInCurrentColor && capabilities_.erasesCharacters) {
        moveCursor(to);
        bytes_ += "\x1b[X";
    } else {
        // A blank written over the cell, and back onto it; from column 80
        // the terminal waits to wrap, so the way back is an explicit move.
        moveCursor(to);
        bytes_ += ' ';
        if (to.column < ScreenColumns) {
            bytes_ += '\b';
        } else {
            cursor_.reset();
            moveCursor(to);
        }
    }
    cursor_ = to;
}

void VtEncoder::syncCursorVisibility(bool visible)
{
    if (cursorVisible_ == visible) {
        return;
    }
    bytes_ += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursorVisible_ = visible;
}

void VtEncoder::redraw(const Screen& model)
{
    take(false);
    for (int row = 1; row <= ScreenRows; ++row) {
        moveCursor({row, 1});
        for (int column = 1; column <= ScreenColumns; ++column) {
            const Cell& cell = model.cell({row, column});
            syncColor(cell.color);
            bytes_ += cell.character;
        }
        cursor_.reset(); // waiting to wrap after column 80
    }
    moveCursor(model.position());
    syncCursorVisibility(model.cursorVisible());
    if (!capabilities_.erasesInCurrentColor) {
        shown_ = model;
    }
}

} // namespace kalmentro

#include "console/vt/vt_encoder.h"

#include <algorithm>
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

// The bytes of a move right over this many cells.
int rightMoveSize(int count) { return count == 1 ? 3 : 3 + (count < 10 ? 1 : 2); }

} // namespace

void VtEncoder::show(const Screen& model, const ScreenChange& change)
{
    switch (change.kind) {
    case ScreenChange::Kind::Taken:
        take();
        return; // what the screen shows is not known until it is painted
    case ScreenChange::Kind::Cleared:
        clear(model);
        shown_ = model;
        return;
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

void VtEncoder::take()
{
    shown_.reset(); // the screen holds whatever was there before
    cursorVisible_.reset();
    syncCursorVisibility(false);
    bytes_ += "\x1b[1;";
    appendNumber(bytes_, ScrollAreaRows);
    bytes_ += 'r';
    // The 80x25 is painted cell by cell; the room beyond it only needs to
    // be empty, in whatever colour the terminal erases in.
    if (windowLarger_) {
        bytes_ += "\x1b[2J";
    }
    cursor_ = Position{1, 1};
    waitingToWrap_ = false;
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

// A blank shows black in any foreground: only black itself must be in force.
void VtEncoder::syncBlack(TextColor color)
{
    if (!color_) {
        syncColor(color);
    }
}

void VtEncoder::moveCursor(Position to)
{
    if (cursor_ && !waitingToWrap_ && cursor_->row == to.row && to.column > cursor_->column) {
        bytes_ += "\x1b[";
        if (const int count = to.column - cursor_->column; count > 1) {
            appendNumber(bytes_, count);
        }
        bytes_ += 'C';
    } else if (cursor_ && to.column == 1 && to.row == cursor_->row + 1 && cursor_->row < ScrollAreaRows) {
        bytes_ += "\r\n"; // above the scrolling region's last row: nothing scrolls
    } else {
        // Waiting to wrap, the cursor is not where it seems to stand.
        appendMove(bytes_, waitingToWrap_ && cursor_ == to ? std::nullopt : cursor_, to);
    }
    cursor_ = to;
    waitingToWrap_ = false;
}

// Where the cursor stands after this many characters written from here.
void VtEncoder::advanceCursor(Position from, int count)
{
    const int column = from.column + count;
    waitingToWrap_ = column > ScreenColumns;
    cursor_ = Position{from.row, std::min(column, ScreenColumns)};
}

// Whether the terminal is known to show the model's cell; a blank's
// foreground does not show.
bool VtEncoder::shownAs(const Screen& model, Position at) const
{
    if (!shown_) {
        return false;
    }
    const Cell& shown = shown_->cell(at);
    const Cell& wanted = model.cell(at);
    return shown.character == wanted.character && (wanted.character == ' ' || shown.color == wanted.color);
}

void VtEncoder::clear(const Screen& model)
{
    if (blanks_ == Blanks::Erased) {
        syncColor(model.color());
        bytes_ += "\x1b[2J";
    } else {
        paintChanges(model);
    }
    moveCursor(model.position());
}

// Every cell the terminal is not known to show as the model has it.
void VtEncoder::paintChanges(const Screen& model)
{
    for (int row = 1; row <= ScreenRows; ++row) {
        paintRow(model, row);
    }
}

// The row's changed cells in runs; blanks between two runs are written
// where that is shorter than moving over them.
void VtEncoder::paintRow(const Screen& model, int row)
{
    const auto changed = [&](int column) { return !shownAs(model, {row, column}); };
    const auto blank = [&](int column) { return model.cell({row, column}).character == ' '; };
    int column = 1;
    while (column <= ScreenColumns) {
        if (!changed(column)) {
            ++column;
            continue;
        }
        int end = column + 1; // one past the run
        for (;;) {
            while (end <= ScreenColumns && changed(end)) {
                ++end;
            }
            int next = end;
            while (next <= ScreenColumns && !changed(next) && blank(next)) {
                ++next;
            }
            if (next > ScreenColumns || !changed(next) || next - end > rightMoveSize(next - end)) {
                break;
            }
            end = next;
        }
        paint(model, {row, column}, end - column);
        column = end;
    }
}

void VtEncoder::paint(const Screen& model, Position from, int count)
{
    moveCursor(from);
    for (int column = from.column; column < from.column + count; ++column) {
        const Cell& cell = model.cell({from.row, column});
        if (cell.character == ' ') {
            syncBlack(cell.color);
        } else {
            syncColor(cell.color);
        }
        bytes_ += cell.character;
    }
    advanceCursor(from, count);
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
        advanceCursor(at, static_cast<int>(piece.size()));
        if (piece.size() == room) {
            sendLineEnd(model.color(), at);
            at = afterLineEnd(at);
        } else {
            at.column += static_cast<int>(piece.size());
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
    const bool scrolls = from.row >= ScrollAreaRows;
    if (scrolls && blanks_ == Blanks::Erased) {
        syncColor(color); // the row scrolled in is erased in the colour in force
    }
    if (from.row > ScrollAreaRows) {
        moveCursor({ScrollAreaRows, 1});
        bytes_ += '\n';
    } else {
        bytes_ += "\r\n";
    }
    cursor_ = afterLineEnd(from);
    waitingToWrap_ = false;
    if (scrolls && blanks_ == Blanks::Painted) {
        // The row scrolled in is erased in a colour the terminal chooses.
        syncBlack(color);
        bytes_.append(static_cast<std::size_t>(ScreenColumns), ' ');
        bytes_ += '\r';
    }
}

void VtEncoder::eraseBack(const Screen& model, Position from)
{
    const Position to = model.position();
    syncBlack(model.color());
    if (to.row == from.row && to.column == from.column - 1) {
        moveCursor(from);
        bytes_ += "\b \b";
    } else if (blanks_ == Blanks::Erased) {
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
            waitingToWrap_ = true;
            moveCursor(to);
        }
    }
    cursor_ = to;
    waitingToWrap_ = false;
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
    take();
    paintChanges(model);
    moveCursor(model.position());
    syncCursorVisibility(model.cursorVisible());
    shown_ = model;
}

} // namespace kalmentro

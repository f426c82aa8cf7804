#include "console/vt/vt_encoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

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

// Whether two rows hold the same cells, compared as bytes: a clear looks at
// every row.
static_assert(std::has_unique_object_representations_v<Cell>);
bool sameCells(std::span<const Cell, ScreenColumns> one, std::span<const Cell, ScreenColumns> other)
{
    return std::memcmp(one.data(), other.data(), one.size_bytes()) == 0;
}

// Whether two cells look the same: a blank's foreground does not show.
bool looksAlike(const Cell& one, const Cell& other)
{
    return one.character == other.character && (one.character == ' ' || one.color == other.color);
}

// The bytes of a move right over this many cells.
int rightMoveSize(int count) { return count == 1 ? 3 : 3 + (count < 10 ? 1 : 2); }

} // namespace

template <Blanks Way>
void BasicVtEncoder<Way>::show(const Screen& model, const ScreenChange& change)
{
    switch (change.kind) {
    case ScreenChange::Kind::Taken:
        take();
        return; // what the screen shows is not known until it is painted
    case ScreenChange::Kind::Cleared:
        clear(model);
        if constexpr (Way == Blanks::Painted) {
            shown_ = model;
        }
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
    if constexpr (Way == Blanks::Painted) {
        followOnShown(model, change); // erased blanks need no record of what is shown
    }
}

// The change, made to the screen as the terminal shows it: cheaper than a
// copy of every cell of the model at every key.
template <Blanks Way>
void BasicVtEncoder<Way>::followOnShown(const Screen& model, const ScreenChange& change)
{
    if (!shown_ || change.kind == ScreenChange::Kind::Cursor) {
        return;
    }
    if (shown_->position() != change.from) {
        shown_.reset(); // not the screen the change was made to: painted whole at the next clear
        return;
    }
    shown_->setColor(model.color());
    if (change.kind == ScreenChange::Kind::Written) {
        shown_->write(change.text);
    } else if (change.kind == ScreenChange::Kind::LineEnded) {
        shown_->lineEnd();
    } else {
        shown_->eraseBack();
    }
}

template <Blanks Way>
void BasicVtEncoder<Way>::take()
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

template <Blanks Way>
typename BasicVtEncoder<Way>::Closing BasicVtEncoder<Way>::closing(Position cursorAt) noexcept
{
    Closing closing;
    closing += "\x1b[r"; // resetting the region homes the cursor
    appendMove(closing, Position{1, 1}, cursorAt);
    closing += "\x1b[0m\x1b[?25h";
    return closing;
}

template <Blanks Way>
void BasicVtEncoder<Way>::close(Position cursorAt)
{
    bytes_ += closing(cursorAt).view();
    // What the terminal shows from now on is not known.
    shown_.reset();
    cursor_.reset();
    color_.reset();
    cursorVisible_.reset();
}

template <Blanks Way>
void BasicVtEncoder<Way>::message(std::string_view text)
{
    bytes_ += "\x1b[H\x1b[2J";
    bytes_ += text;
    cursor_.reset();
    shown_.reset();
}

template <Blanks Way>
void BasicVtEncoder<Way>::syncColor(TextColor color)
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
template <Blanks Way>
void BasicVtEncoder<Way>::syncBlack(TextColor color)
{
    if (!color_) {
        syncColor(color);
    }
}

template <Blanks Way>
void BasicVtEncoder<Way>::moveCursor(Position to)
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
template <Blanks Way>
void BasicVtEncoder<Way>::advanceCursor(Position from, int count)
{
    const int column = from.column + count;
    waitingToWrap_ = column > ScreenColumns;
    cursor_ = Position{from.row, std::min(column, ScreenColumns)};
}

template <Blanks Way>
void BasicVtEncoder<Way>::clear(const Screen& model)
{
    if constexpr (Way == Blanks::Erased) {
        syncColor(model.color());
        bytes_ += "\x1b[2J";
    } else {
        paintChanges(model);
    }
    moveCursor(model.position());
}

// Every cell the terminal is not known to show as the model has it.
template <Blanks Way>
void BasicVtEncoder<Way>::paintChanges(const Screen& model)
{
    for (int row = 1; row <= ScreenRows; ++row) {
        if constexpr (Way == Blanks::Painted) {
            paintRow(model, row);
        } else {
            paint(model, {row, 1}, ScreenColumns); // known only after a clear, which erases
        }
    }
}

// The row's changed cells in runs; blanks between two runs are written
// where that is shorter than moving over them.
template <Blanks Way>
void BasicVtEncoder<Way>::paintRow(const Screen& model, int row)
{
    const std::span<const Cell, ScreenColumns> wanted = model.row(row);
    std::optional<std::span<const Cell, ScreenColumns>> shown;
    if (shown_) {
        shown = shown_->row(row);
        if (sameCells(*shown, wanted)) {
            return; // most rows, at most clears
        }
    }
    int start = 0; // the run to paint, from start to end (one past it); none while 0
    int end = 0;
    bool blankGap = true; // whether the cells since the run's end are blanks
    for (int column = 1; column <= ScreenColumns; ++column) {
        const auto at = static_cast<std::size_t>(column - 1);
        if (shown && looksAlike((*shown)[at], wanted[at])) {
            blankGap = blankGap && wanted[at].character == ' ';
            continue;
        }
        const int gap = column - end;
        if (start != 0 && gap > 0 && (!blankGap || gap > rightMoveSize(gap))) {
            paint(model, {row, start}, end - start);
            start = 0;
        }
        if (start == 0) {
            start = column;
        }
        end = column + 1;
        blankGap = true;
    }
    if (start != 0) {
        paint(model, {row, start}, end - start);
    }
}

template <Blanks Way>
void BasicVtEncoder<Way>::paint(const Screen& model, Position from, int count)
{
    moveCursor(from);
    const auto cells =
        model.row(from.row).subspan(static_cast<std::size_t>(from.column - 1), static_cast<std::size_t>(count));
    // The characters go in stretches between colour changes.
    std::array<char, ScreenColumns> characters{};
    std::size_t stretch = 0;
    for (const Cell& cell : cells) {
        const bool blank = cell.character == ' ';
        if (blank ? !color_ : color_ != cell.color) {
            bytes_.append(characters.data(), stretch);
            stretch = 0;
            syncColor(cell.color);
        }
        characters.at(stretch++) = cell.character;
    }
    bytes_.append(characters.data(), stretch);
    advanceCursor(from, count);
}

template <Blanks Way>
void BasicVtEncoder<Way>::write(const Screen& model, Position from, std::string_view text)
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

template <Blanks Way>
void BasicVtEncoder<Way>::lineEnd(const Screen& model, Position from)
{
    moveCursor(from);
    sendLineEnd(model.color(), from);
}

template <Blanks Way>
void BasicVtEncoder<Way>::sendLineEnd(TextColor color, Position from)
{
    const bool scrolls = from.row >= ScrollAreaRows;
    if (Way == Blanks::Erased && scrolls) {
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
    if (Way == Blanks::Painted && scrolls) {
        // The row scrolled in is erased in a colour the terminal chooses.
        syncBlack(color);
        bytes_.append(static_cast<std::size_t>(ScreenColumns), ' ');
        bytes_ += '\r';
    }
}

template <Blanks Way>
void BasicVtEncoder<Way>::eraseBack(const Screen& model, Position from)
{
    const Position to = model.position();
    syncBlack(model.color());
    if (to.row == from.row && to.column == from.column - 1) {
        moveCursor(from);
        bytes_ += "\b \b";
    } else if constexpr (Way == Blanks::Erased) {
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

template <Blanks Way>
void BasicVtEncoder<Way>::syncCursorVisibility(bool visible)
{
    if (cursorVisible_ == visible) {
        return;
    }
    bytes_ += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursorVisible_ = visible;
}

template <Blanks Way>
void BasicVtEncoder<Way>::redraw(const Screen& model)
{
    take();
    paintChanges(model);
    moveCursor(model.position());
    syncCursorVisibility(model.cursorVisible());
    if constexpr (Way == Blanks::Painted) {
        shown_ = model;
    }
}

template class BasicVtEncoder<Blanks::Painted>;
template class BasicVtEncoder<Blanks::Erased>;

} // namespace kalmentro

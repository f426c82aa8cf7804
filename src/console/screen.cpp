/*
 * Keeps the screen model's cells in one row-by-row array and applies text, line ends and erasures
 * to it at the output position. Writing splits text at the right edge and ends each filled row
 * through the same line end that callers use, so scrolling happens in one place. Nothing is sent
 * to a terminal here.
 */
#include "console/screen.h"

#include <algorithm>
#include <iterator>

namespace kalmentro {

namespace {

std::size_t indexOf(Position position)
{
    // Rows and columns count from 1: row 2, column 1 gives 80, and row 25, column 80 gives 1999,
    // the last cell.
    return static_cast<std::size_t>(position.row - 1) * ScreenColumns + static_cast<std::size_t>(position.column - 1);
}

} // namespace

const Cell& Screen::cell(Position at) const { return cells_.at(indexOf(at)); }

std::span<const Cell, ScreenColumns> Screen::row(int row) const
{
    return std::span<const Cell>(cells_).subspan(indexOf({row, 1})).first<ScreenColumns>();
}

Cell& Screen::at(Position position) { return cells_.at(indexOf(position)); }

void Screen::clear()
{
    cells_.fill(Cell{' ', color_});
    position_ = {1, 1};
}

// A row's part at a time: the console writes every key's echo and every
// item through here, and the terminal's own copy of the screen too.
void Screen::write(std::string_view text)
{
    while (!text.empty()) {
        // At least 1 while the column is within 1..80, so each pass uses up text. From column 78,
        // "abcde" puts "abc" here and "de" on the next row.
        const auto room = static_cast<std::size_t>(roomInRow(position_));
        const std::string_view piece = text.substr(0, room);
        std::transform(piece.begin(), piece.end(),
                       std::next(cells_.begin(), static_cast<std::ptrdiff_t>(indexOf(position_))),
                       [this](char character) {
                           return Cell{character, color_};
                       });
        text.remove_prefix(piece.size());
        if (piece.size() == room) {
            position_.column = ScreenColumns;
            lineEnd();
        } else {
            position_.column += static_cast<int>(piece.size());
        }
    }
}

Position afterLineEnd(Position from) { return {std::min(from.row + 1, ScrollAreaRows), 1}; }

void Screen::lineEnd()
{
    // Read before the position moves: a line end on row 23 also lands on row 24, but must not
    // scroll.
    const bool scrolls = position_.row >= ScrollAreaRows;
    position_ = afterLineEnd(position_);
    if (scrolls) {
        scrollUp();
    }
}

void Screen::scrollUp()
{
    const auto rowStart = [this](int row) { return cells_.begin() + static_cast<std::ptrdiff_t>(indexOf({row, 1})); };
    // Copying forwards is right for these overlapping ranges, as the target starts before the
    // source. Row 25 stays untouched.
    std::copy(rowStart(2), rowStart(ScrollAreaRows + 1), rowStart(1));
    std::fill(rowStart(ScrollAreaRows), rowStart(ScrollAreaRows + 1), Cell{' ', color_});
}

bool Screen::fits(int length) const { return length <= roomInRow(position_); }

void Screen::eraseBack()
{
    if (position_.column > 1) {
        --position_.column;
    } else if (position_.row > 1) {
        --position_.row;
        position_.column = ScreenColumns;
    }
    at(position_) = Cell{' ', color_};
}

} // namespace kalmentro

#pragma once

#include "console/text_color.h"

#include <array>
#include <span>
#include <string_view>

namespace kalmentro {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int ScrollAreaRows = 24;

struct Position {
    int row;    // 1..25, from the top
    int column; // 1..80, from the left
    bool operator==(const Position&) const = default;
};

struct Cell {
    char character = ' ';
    TextColor color = TextColor::LightGrey;
    bool operator==(const Cell&) const = default;
};

// The 80x25 text screen as the program sees it: cells, the output position
// and the current colour. No I/O; the console mirrors every change onto the
// real terminal.
class Screen {
public:
    // Output starts where the terminal's cursor stands; the console starts at
    // row 1, column 1, since the first screen clears.
    explicit Screen(Position start = {1, 1}) : position_(start) {}

    [[nodiscard]] const Cell& cell(Position at) const;
    // One row's cells, column 1 first.
    [[nodiscard]] std::span<const Cell, ScreenColumns> row(int row) const;
    [[nodiscard]] Position position() const { return position_; }
    [[nodiscard]] TextColor color() const { return color_; }
    [[nodiscard]] bool cursorVisible() const { return cursorVisible_; }

    void setColor(TextColor color) { color_ = color; }
    // The cursor stands on the output position; it is hidden unless shown.
    void showCursor(bool visible) { cursorVisible_ = visible; }

    // All cells blank in the current colour; position at row 1, column 1.
    void clear();

    // Writes the text from the output position on and advances; a character
    // written in column 80 is followed by a line end at once.
    void write(std::string_view text);

    // Column 1 of the next row. Row 24 scrolls rows 1-24; row 25 never moves,
    // and a line end given there goes to row 24 and scrolls as well.
    void lineEnd();

    // Whether an item of this length fits into the rest of the current row.
    [[nodiscard]] bool fits(int length) const;

    // Blanks the cell before the output position and moves back onto it,
    // across to column 80 of the row above. Row 1, column 1 cannot move back:
    // its cell is blanked and the position stays.
    void eraseBack();

private:
    Cell& at(Position position);
    void scrollUp();

    std::array<Cell, static_cast<std::size_t>(ScreenRows) * ScreenColumns> cells_{};
    Position position_;
    TextColor color_ = TextColor::LightGrey;
    bool cursorVisible_ = false;
};

// Where a line end given at this position leaves the output position.
[[nodiscard]] Position afterLineEnd(Position from);

// How many cells of its row are left from this position on, itself included.
[[nodiscard]] inline int roomInRow(Position at) { return ScreenColumns - at.column + 1; }

} // namespace kalmentro

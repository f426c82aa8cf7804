#pragma once

#include "console/screen.h"
#include "console/screen_change.h"
#include "console/text_color.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kalmentro {

// A console attribute: the colour's PC palette index as the foreground, on black.
[[nodiscard]] constexpr std::uint16_t attributeOf(TextColor color) { return static_cast<std::uint16_t>(color); }

// What the console must be told to show the model's changes since the last
// flush: first the scrolls of rows 1-24, in order, then the cells to write
// from the model. Pure: the Windows terminal carries it out.
class CellUpdates {
public:
    // Rows 2-24 one row up; row 24 comes in blank in `fill`.
    struct Scroll {
        std::uint16_t fill;
        bool operator==(const Scroll&) const = default;
    };
    // Rows top..bottom, columns left..right of the model (1-based, inclusive).
    struct Area {
        int top;
        int bottom;
        int left;
        int right;
        bool operator==(const Area&) const = default;
    };

    void show(const Screen& model, const ScreenChange& change);
    // The console's cells are not known: every cell is written.
    void all();

    [[nodiscard]] const std::vector<Scroll>& scrolls() const { return scrolls_; }
    // The cells to write, one area for each run of rows changed over the
    // same columns.
    [[nodiscard]] std::vector<Area> areas() const;
    void clear();

private:
    struct Span {
        int left = ScreenColumns + 1; // empty while left > right
        int right = 0;
    };

    void mark(int row, int left, int right);
    void lineEnd(const Screen& model, Position from);

    std::array<Span, ScreenRows> changed_{};
    std::vector<Scroll> scrolls_;
};

} // namespace kalmentro

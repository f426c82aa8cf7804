/*
 * Gathers screen changes between flushes into pending scrolls and one span of changed columns per
 * row. Changes mark cells or record a scroll, and areas() then merges the spans into rectangles.
 * Spans hold positions after all recorded scrolls, so the scrolls must be carried out before the
 * cells are written.
 */
#include "console/windows/windows_cells.h"

#include <algorithm>

namespace kalmentro {

namespace {

std::size_t indexOf(int row) { return static_cast<std::size_t>(row - 1); }

} // namespace

void CellUpdates::mark(int row, int left, int right)
{
    Span& span = changed_[indexOf(row)];
    // An empty span is 81..0, so a first mark of 5..9 gives exactly 5..9; adding 20..20 gives
    // 5..20, gap included.
    span.left = std::min(span.left, left);
    span.right = std::max(span.right, right);
}

void CellUpdates::lineEnd(const Screen& model, Position from)
{
    if (from.row < ScrollAreaRows) {
        return;
    }
    // What was changed moves up with its row; the scroll itself blanks row 24.
    std::move(changed_.begin() + 1, changed_.begin() + ScrollAreaRows, changed_.begin());
    changed_[indexOf(ScrollAreaRows)] = Span{};
    scrolls_.push_back({attributeOf(model.color())});
}

void CellUpdates::show(const Screen& model, const ScreenChange& change)
{
    switch (change.kind) {
    case ScreenChange::Kind::Taken:
    case ScreenChange::Kind::Cursor:
        return;
    case ScreenChange::Kind::Cleared:
        all();
        return;
    case ScreenChange::Kind::Written: {
        Position at = change.from;
        for (auto left = static_cast<int>(change.text.size()); left > 0;) {
            const int piece = std::min(left, roomInRow(at));
            mark(at.row, at.column, at.column + piece - 1);
            left -= piece;
            // A piece ending in column 80 gives 81 here. It was marked before the line end, so a
            // scroll moves its span up too.
            if (at.column + piece > ScreenColumns) {
                lineEnd(model, at);
                at = afterLineEnd(at);
            } else {
                at.column += piece;
            }
        }
        return;
    }
    case ScreenChange::Kind::LineEnded:
        lineEnd(model, change.from);
        return;
    case ScreenChange::Kind::ErasedBack: {
        // The model already holds the erase, so its cursor stands on the blanked cell.
        const Position at = model.position();
        mark(at.row, at.column, at.column);
        return;
    }
    }
}

void CellUpdates::all()
{
    scrolls_.clear(); // every cell is written over anyway
    changed_.fill(Span{1, ScreenColumns});
}

std::vector<CellUpdates::Area> CellUpdates::areas() const
{
    std::vector<Area> areas;
    for (int row = 1; row <= ScreenRows; ++row) {
        const Span& span = changed_[indexOf(row)];
        if (span.left > span.right) {
            continue;
        }
        // Rows 3 and 4 both changed over 5..9 become one area; an unchanged row between them would
        // keep them apart.
        if (!areas.empty() && areas.back().bottom == row - 1 && areas.back().left == span.left
            && areas.back().right == span.right) {
            areas.back().bottom = row;
        } else {
            areas.push_back({row, row, span.left, span.right});
        }
    }
    return areas;
}

void CellUpdates::clear()
{
    changed_.fill(Span{});
    scrolls_.clear();
}

} // namespace kalmentro

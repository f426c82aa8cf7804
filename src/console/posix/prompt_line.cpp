#include "console/posix/prompt_line.h"

#include <algorithm>

namespace kalmentro {

// The row below the output position is always blank and on the screen:
// text is written forwards, a scroll takes the position along, and the
// position never goes below row 24.
Position promptLine(const Screen& model)
{
    const Position at = model.position();
    return at.column == 1 ? at : Position{at.row + 1, 1};
}

Position promptLineBelowMessage(std::size_t messageLength, WindowSize window)
{
    const auto columns = static_cast<std::size_t>(std::max(window.columns, 1));
    const int rows = static_cast<int>(std::max<std::size_t>((messageLength + columns - 1) / columns, 1));
    if (rows < window.rows) {
        return {rows + 1, 1};
    }
    // The window's last row, scrolled up as far as the message needed. A
    // message that fills that row leaves the terminal waiting to wrap; a
    // move cannot say so, and the last column is the nearest.
    const auto lastRowLength = static_cast<int>(messageLength - (static_cast<std::size_t>(rows) - 1) * columns);
    return {std::max(window.rows, 1), std::min(lastRowLength + 1, static_cast<int>(columns))};
}

} // namespace kalmentro

#pragma once

#include "console/screen.h"
#include "console/terminal.h"

#include <cstddef>

namespace kalmentro {

// Where the terminal is given back with its cursor: there the shell's
// prompt comes on a line of its own, where that changes nothing that the
// screen shows (no row scrolled, no text written over).

// Column 1 of the row below the output position, where the output position
// is past column 1; otherwise the output position.
[[nodiscard]] Position promptLine(const Screen& model);

// Column 1 of the row below a message written from the top-left of a window
// of this size, wrapping at its width; where the message reaches the
// window's last row, the cell after its end.
[[nodiscard]] Position promptLineBelowMessage(std::size_t messageLength, WindowSize window);

} // namespace kalmentro

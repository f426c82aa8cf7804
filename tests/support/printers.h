#pragma once

#include "console/screen.h"

#include <ostream>

namespace kalmentro {

// Failure messages name cells by row and column.
inline void PrintTo(const Position& position, std::ostream* out)
{
    *out << "row " << position.row << ", column " << position.column;
}

} // namespace kalmentro

namespace kalmentro {

// Table cases print as their names. A test file declares
// `using kalmentro::PrintTo;` in its own unnamed namespace, where
// GoogleTest looks for it.
template <typename Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

} // namespace kalmentro

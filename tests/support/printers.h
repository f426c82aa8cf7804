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

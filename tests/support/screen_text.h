#pragma once

#include "console/screen.h"

#include <string>

namespace kalmentro::testing {

// The characters of one row of the model, trailing blanks cut.
inline std::string rowText(const Screen& screen, int row)
{
    std::string text;
    for (int column = 1; column <= ScreenColumns; ++column) {
        text += screen.cell({row, column}).character;
    }
    return text.erase(text.find_last_not_of(' ') + 1);
}

} // namespace kalmentro::testing

#pragma once

#include <cstdint>

namespace kalmentro {

// An index into the PC's 16-colour text palette (not the ANSI order); a
// byte, so that a screen of cells is small to compare and to copy.
enum class TextColor : std::uint8_t { LightGrey = 7, Yellow = 14 };

} // namespace kalmentro

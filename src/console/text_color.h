#pragma once

namespace kalmentro {

// An index into the PC's 16-colour text palette (not the ANSI order).
enum class TextColor { LightGrey = 7, Yellow = 14 };

} // namespace kalmentro

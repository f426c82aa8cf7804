#pragma once

#include <string>

namespace kalmentro {

// A float as the C library's "%g" writes it (six significant digits, the
// exponent form outside 1e-4 to 1e6, no trailing zeros), digit for digit,
// rounded from the value's exact decimal expansion, half to even. Our own,
// so that the web page's program carries no printf floating-point code.
std::string generalForm(float value);

} // namespace kalmentro

#pragma once

#include "console/vt/vt_encoder.h"

#include <string_view>

namespace kalmentro {

// What the terminal's terminfo entry says of the capabilities the encoder
// relies on. No name, a name that is not a plain terminal name, or a name
// with no usable entry: an xterm-compatible terminal is assumed.
TerminalCapabilities readTerminfo(const char* name, int descriptor);

// Whether a TERM value may be looked up at all: a short plain name, nothing
// that could be read as a path.
bool isPlainTerminalName(std::string_view name);

} // namespace kalmentro

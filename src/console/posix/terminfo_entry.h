#pragma once

#include "console/vt/vt_encoder.h"

#include <optional>
#include <span>

namespace kalmentro {

// What a compiled terminfo entry says of the capabilities the encoder uses.
struct TerminfoEntry {
    TerminalCapabilities capabilities;
    // Neither a generic line type (gn) nor a printing terminal (hc): terminfo
    // refuses to set those up for a program that drives a screen.
    bool isScreen = true;
    bool operator==(const TerminfoEntry&) const = default;
};

// The entry in the bytes of a compiled terminfo entry, legacy (16-bit
// numbers) or extended (32-bit numbers). Nothing when the bytes are not a
// whole, consistent entry, extended capabilities included where a header
// for them follows the standard ones; a string whose offset is unusable is
// taken as missing, as terminfo takes it. No byte outside them is ever read.
std::optional<TerminfoEntry> parseTerminfoEntry(std::span<const unsigned char> entry);

} // namespace kalmentro

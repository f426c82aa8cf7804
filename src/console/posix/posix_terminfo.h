#pragma once

#include "console/vt/vt_encoder.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace kalmentro {

// The variables that tell terminfo where to look; empty when unset.
struct TerminfoVariables {
    std::string_view terminfo;     // TERMINFO: one directory, looked in first
    std::string_view home;         // HOME: its .terminfo next
    std::string_view terminfoDirs; // TERMINFO_DIRS: directories separated by ':'
};

// Where the system keeps its entries, looked in last.
constexpr std::array<std::string_view, 3> SystemTerminfoDirectories{"/etc/terminfo", "/lib/terminfo",
                                                                    "/usr/share/terminfo"};

// What the entry for a plain terminal name says, searched as terminfo does:
// TERMINFO, $HOME/.terminfo, each directory of TERMINFO_DIRS (an empty one
// stands for the system's), the system's; in each, under the name's first
// letter and under its hexadecimal code. The first well-formed entry in a
// regular file counts, read as far as terminfo reads one (32769 bytes);
// nothing when there is none or it is no screen (a generic line type, a
// printing terminal).
// Only open, fstatat, read and close, into buffers of a fixed size.
std::optional<TerminalCapabilities> findTerminfoEntry(std::string_view name, const TerminfoVariables& variables,
                                                      std::span<const std::string_view> systemDirectories);

// What the terminal's terminfo entry, found through the environment, says
// of the capabilities the encoder relies on. No name, a name that is not a
// plain terminal name, or a name with no usable entry: an xterm-compatible
// terminal is assumed.
TerminalCapabilities readTerminfo(const char* name);

// Whether a TERM value may be looked up at all: a short plain name, nothing
// that could be read as a path.
bool isPlainTerminalName(std::string_view name);

} // namespace kalmentro

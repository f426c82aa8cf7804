#pragma once

#include <cstdint>

namespace kalmentro::bench {

// The replay baseline reads its script from this descriptor: for each step a
// length in native byte order and that many bytes, written in one call; a
// length of 0 reads one key instead.
inline constexpr int ScriptDescriptor = 3;
using StepLength = std::uint32_t;

} // namespace kalmentro::bench

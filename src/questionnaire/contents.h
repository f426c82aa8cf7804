#pragma once

#include "questionnaire/section.h"

#include <array>

namespace kalmentro {

// The eight sections, in the order they are asked.
extern const std::array<Section, 8> Sections;

} // namespace kalmentro

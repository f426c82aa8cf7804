#pragma once

#include "console/console.h"

namespace kalmentro {

// The two pause screens the run opens with.
void showTitle(Console& console);
void showIntroduction(Console& console);

} // namespace kalmentro

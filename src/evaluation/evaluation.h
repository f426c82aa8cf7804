#pragma once

#include "console/console.h"

namespace kalmentro {

// The analysis screen, ending with a pause.
void showAnalysis(Console& console);

// The score line and the closing text of the score's band; the run ends after it.
void showResult(Console& console, float score);

} // namespace kalmentro

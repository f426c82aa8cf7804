#pragma once

#include "answers/run_variables.h"
#include "console/console.h"

namespace kalmentro {

// The prompt blocks every list item is answered with. Each reads one
// answer, sets invalidAnswer when it is not allowed, and clears the screen.
void RatingPrompt(Console& console, RunVariables& run);
void YesNoPrompt(Console& console, RunVariables& run);

} // namespace kalmentro

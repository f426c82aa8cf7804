#pragma once

#include "answers/run_variables.h"
#include "console/console.h"

namespace kalmentro {

// The screens of one run, in their fixed order.
void runMainSequence(Console& console, RunVariables& run);

// Opens the console, runs the screens and gives the terminal back, however
// the run ends.
void runQuestionnaire(Terminal& terminal);

} // namespace kalmentro

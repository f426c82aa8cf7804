#pragma once

#include "answers/run_variables.h"
#include "console/console.h"
#include "questionnaire/section.h"

namespace kalmentro {

// Shows the section, takes all its answers, asking again for any that is
// not allowed, and scores each accepted answer.
void runSection(Console& console, RunVariables& run, const Section& section);

} // namespace kalmentro

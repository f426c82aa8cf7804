#pragma once

#include "answers/run_variables.h"
#include "console/console.h"

#include <string_view>

namespace kalmentro {

// Prints the prompt, reads one edited line and stores it as the raw answer
// and its answer field as the current answer.
void readAnswer(Console& console, RunVariables& run, std::string_view prompt);

} // namespace kalmentro

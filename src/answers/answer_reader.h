#pragma once

#include "console/console.h"
#include "mainsequence/run_variables.h"

#include <string>
#include <string_view>

namespace kalmentro {

// The answer a typed line gives: its first field, upper-cased. The field
// starts after leading spaces and ends before the first comma.
std::string answerField(std::string_view line);

// Prints the prompt, reads one edited line and stores it as the raw answer
// and its answer field as the current answer.
void readAnswer(Console& console, RunVariables& run, std::string_view prompt);

// Whether the answer is exactly one of the letters.
bool isAllowed(std::string_view answer, std::string_view letters);

} // namespace kalmentro

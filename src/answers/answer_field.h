#pragma once

#include <string>
#include <string_view>

namespace kalmentro {

// The answer a typed line gives: its first field, upper-cased. The field
// starts after leading spaces and ends before the first comma.
std::string answerField(std::string_view line);

// Whether the answer is exactly one of the letters.
bool isAllowed(std::string_view answer, std::string_view letters);

} // namespace kalmentro

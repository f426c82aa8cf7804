#pragma once

#include <string>

namespace kalmentro {

// The variables the screens share for the whole run.
struct RunVariables {
    float Score = 0.0F;
    std::string rawAnswer;
    std::string currentAnswer;
    bool invalidAnswer = false;
};

} // namespace kalmentro

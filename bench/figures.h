#pragma once

#include "table.h"

#include <string>
#include <vector>

namespace kalmentro::bench {

struct Programs {
    const char* kalmentro;
    const char* replayBaseline;
    const char* cursesBaseline;
};

struct Measured {
    std::vector<Figure> figures;
    std::string resultLine; // the score line of the complete run's result screen
    std::string titleBytes; // what the program writes for the title screen in the page
};

// Runs each figure's rounds, the program and its baseline in turn in each.
// Fails when a run goes wrong: a wrong exit, other bytes than recorded, a lost key.
Measured measureFigures(int rounds, const Programs& programs);

} // namespace kalmentro::bench

#pragma once

#include "kit/memory_terminal.h"

#include <string>

namespace kalmentro::bench {

// The keys of a complete run: the two opening pauses, a letter and Enter for
// each of the 35 answers (varying within what each question accepts), and
// the pause at the analysis screen. The run then ends on the result screen
// by itself.
std::string completeRunKeys();

// What the program does for those keys, recorded by running its own code
// against a terminal in memory, whose blanks are painted as on POSIX or
// erased as on the page. Fails when the keys do not make a complete run.
kit::Recording recordCompleteRun(Blanks blanks = Blanks::Painted);

} // namespace kalmentro::bench

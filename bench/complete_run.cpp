/*
 * Runs the questionnaire's own code in memory on one fixed set of keys and hands back the
 * recording, refusing it when keys run out or are left over.
 */
#include "complete_run.h"

#include "kit/run_keys.h"
#include "mainsequence/main_sequence.h"

#include <stdexcept>

namespace kalmentro::bench {

std::string completeRunKeys() { return kit::runKeys(kit::variedAnswers()); }

kit::Recording recordCompleteRun(Blanks blanks)
{
    kit::MemoryTerminal terminal({ScreenColumns, ScreenRows}, blanks);
    terminal.type(completeRunKeys());
    runQuestionnaire(terminal);
    if (terminal.inputEnded() || terminal.bytesLeft() != 0) {
        throw std::logic_error("the keys of a complete run do not end the run on the result screen");
    }
    return terminal.recording();
}

} // namespace kalmentro::bench

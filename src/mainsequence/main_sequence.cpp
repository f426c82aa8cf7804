#include "mainsequence/main_sequence.h"

#include "console/run_ended.h"

namespace kalmentro {

void runMainSequence(Console& console, RunVariables& run)
{
    (void)console;
    (void)run;
}

void runQuestionnaire(Terminal& terminal)
{
    Console console(terminal);
    try {
        console.open();
        RunVariables run{};
        runMainSequence(console, run);
    } catch (const RunEnded&) {
        // The break key or the end of input: the screen stays as it is.
    }
    console.close();
}

} // namespace kalmentro

#include "mainsequence/main_sequence.h"

#include "console/run_ended.h"
#include "evaluation/evaluation.h"
#include "opening/opening.h"
#include "questionnaire/contents.h"
#include "questionnaire/run_section.h"

namespace kalmentro {

void runMainSequence(Console& console, RunVariables& run)
{
    showTitle(console);
    showIntroduction(console);
    for (const Section& section : Sections) {
        runSection(console, run, section);
    }
    showAnalysis(console);
    showResult(console, run.Score);
}

void runQuestionnaire(Terminal& terminal)
{
    Console console(terminal);
    try {
        console.open();
        RunVariables run{};
        runMainSequence(console, run);
    } catch (const RunEnded&) {
        // The break key, the end of input or a lost terminal: the screen stays as it is.
    }
    console.close();
}

} // namespace kalmentro

/*
 * Carries a section from its header to its points. runSection picks the flow by kind: a single
 * choice is read and judged here, while a list leaves that to a prompt function and looks at
 * run.invalidAnswer. Both flows repeat until an answer is allowed and only then add to run.Score.
 */
#include "questionnaire/run_section.h"

#include "answers/answer_field.h"
#include "answers/answer_reader.h"
#include "questionnaire/prompts.h"
#include "questionnaire/scoring.h"

#include <string>

namespace kalmentro {

namespace {

// Serves both as item letters and as allowed answers, so ten entries is the limit: for an eleventh
// list item, at() would throw std::out_of_range.
constexpr std::string_view Letters = "ABCDEFGHIJ";

char letterOf(std::size_t index) { return Letters.at(index); }

void printHeader(Console& console, const Section& section, int emptyLinesAfterIntro)
{
    console.clearScreen();
    console.setForeground(TextColor::LightGrey);
    console.printLine(std::to_string(section.number) + ".");
    console.setForeground(TextColor::Yellow);
    printEmptyLines(console, section.leadBlankLines);
    printLines(console, section.intro);
    printEmptyLines(console, emptyLinesAfterIntro);
}

// A rejected answer shows the whole section again.
void runSingleChoice(Console& console, RunVariables& run, const Section& section)
{
    // One letter for each option: five entries allow "ABCDE", six allow "ABCDEF".
    const std::string_view letters = Letters.substr(0, section.entries.size());
    for (;;) {
        printHeader(console, section, 2);
        for (const std::string_view option : section.entries) {
            printLines(console, option);
        }
        printEmptyLines(console, 2);
        readAnswer(console, run, section.prompt);
        if (isAllowed(run.currentAnswer, letters)) {
            applyScoreRules(run.Score, section.number, NoItem, run.currentAnswer);
            return;
        }
    }
}

// Only the first item stands under the header: the prompt clears the screen,
// and a rejected item is shown again alone.
void runList(Console& console, RunVariables& run, const Section& section, void (*prompt)(Console&, RunVariables&),
             int emptyLinesAfterIntro)
{
    printHeader(console, section, emptyLinesAfterIntro);
    for (std::size_t index = 0; index < section.entries.size(); ++index) {
        // The item is printed inside the loop because the prompt has cleared it from the screen by
        // the time the answer is judged.
        do {
            printLines(console, section.entries[index]);
            prompt(console, run);
        } while (run.invalidAnswer);
        // Reached once per item, after the loop, so rejected answers earn nothing.
        applyScoreRules(run.Score, section.number, letterOf(index), run.currentAnswer);
    }
}

} // namespace

void runSection(Console& console, RunVariables& run, const Section& section)
{
    switch (section.kind) {
    case SectionKind::SingleChoice:
        runSingleChoice(console, run, section);
        return;
    case SectionKind::RatedList:
        runList(console, run, section, RatingPrompt, 2);
        return;
    case SectionKind::YesNoList:
        runList(console, run, section, YesNoPrompt, 3);
        return;
    }
}

} // namespace kalmentro

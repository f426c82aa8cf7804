/*
 * Writes the two closing screens, each on a cleared console and with its prose taken from constant
 * texts. The analysis screen is the same for everyone and ends by waiting for a key, while the
 * result screen picks its text through resultBandFor and returns without a pause. The two share no
 * state but the console.
 */
#include "evaluation/evaluation.h"

#include "evaluation/evaluation_texts.h"
#include "evaluation/result_band.h"

#include <string_view>

namespace kalmentro {

namespace {

constexpr std::string_view AnalysisHeading = "                               Analysis:";
constexpr std::string_view AnalysisPause = "                        Press any key to continue";

// The label is fixed, whatever the highest possible score.
constexpr std::string_view ScoreLabel = "Your score from this questionairre:  ";
constexpr std::string_view ScoreOutOf = " (52 possible)";

} // namespace

void showAnalysis(Console& console)
{
    console.clearScreen();
    console.setForeground(TextColor::LightGrey);
    console.printLine(AnalysisHeading);
    console.setForeground(TextColor::Yellow);
    printEmptyLines(console, 1);
    printLines(console, AnalysisFirstParagraph);
    printEmptyLines(console, 1);
    printLines(console, AnalysisSecondParagraph);
    printEmptyLines(console, 2);
    console.setForeground(TextColor::LightGrey);
    console.printLine(AnalysisPause);
    console.waitForAnyKey();
}

void showResult(Console& console, float score)
{
    console.clearScreen();
    // No colour is set first, so the score line takes the one in force on entry: light grey
    // straight after showAnalysis.
    console.printText(ScoreLabel);
    console.printNumber(score);
    console.printLine(ScoreOutOf);
    console.setForeground(TextColor::Yellow);
    printEmptyLines(console, 3);
    printLines(console, resultBandFor(score).closingText);
}

} // namespace kalmentro

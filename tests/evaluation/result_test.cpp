/*
 * Checks which band a score selects and what the result and analysis screens leave in the
 * console's screen model. The screen tests open a Console on an in-memory terminal, call one show
 * function, then read back row text, cell colours and the output position. The expected closing
 * text comes from resultBandFor itself, so the result screen test relies on the band test for the
 * right choice.
 */
#include "evaluation/evaluation.h"
#include "evaluation/result_band.h"

#include "kit/memory_terminal.h"

#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kalmentro {
namespace {

using testing::rowText;

TEST(ResultBandTest, EachScoreFallsInTheFirstBandWhoseBoundItDoesNotExceed)
{
    // Scores on both sides of each bound: 5 stays in band 0 and 6 moves to band 1.
    const std::pair<float, std::size_t> cases[] = {
        {0, 0}, {5, 0}, {6, 1}, {10, 1}, {11, 2}, {15, 2}, {16, 3}, {25, 3}, {26, 4}, {35, 4}, {36, 5}, {53, 5},
    };
    for (const auto& [score, band] : cases) {
        // Comparing addresses requires a reference into ResultBands; an equal copy would fail.
        EXPECT_EQ(&resultBandFor(score), &ResultBands.at(band)) << "score " << score;
    }
}

struct ResultCase {
    float score;
    std::string_view scoreLine;
};

TEST(ResultScreenTest, ShowsTheScoreLineAndTheBandsClosingTextBelowIt)
{
    const ResultCase cases[] = {
        {0, "Your score from this questionairre:   0  (52 possible)"},
        {17, "Your score from this questionairre:   17  (52 possible)"},
        {53, "Your score from this questionairre:   53  (52 possible)"},
    };
    for (const ResultCase& c : cases) {
        kit::MemoryTerminal terminal;
        Console console{terminal};
        console.open();
        showResult(console, c.score);
        const Screen& screen = console.screen();
        EXPECT_EQ(rowText(screen, 1), c.scoreLine);
        EXPECT_EQ(screen.cell({1, 1}).color, TextColor::LightGrey);

        const std::string_view text = resultBandFor(c.score).closingText;
        const std::string_view firstLine = text.substr(0, text.find('\n'));
        EXPECT_EQ(rowText(screen, 5), firstLine) << "score " << c.score;
        EXPECT_EQ(screen.cell({5, 1}).color, TextColor::Yellow);
        // Newlines only separate lines, hence the extra one: 7 newlines make 8 lines, and output
        // starting on row 5 ends at row 13.
        const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        EXPECT_EQ(screen.position(), (Position{5 + lines, 1})) << "score " << c.score;
    }
}

TEST(AnalysisScreenTest, TakesTwentyTwoLinesEndingWithAGreyPause)
{
    kit::MemoryTerminal terminal;
    // Queued beforehand because showAnalysis ends in a pause that takes a key.
    terminal.type(" ");
    Console console{terminal};
    console.open();
    showAnalysis(console);
    const Screen& screen = console.screen();
    EXPECT_EQ(rowText(screen, 1), "                               Analysis:");
    EXPECT_EQ(rowText(screen, 22), "                        Press any key to continue");
    EXPECT_EQ(screen.cell({22, 25}).color, TextColor::LightGrey);
    EXPECT_EQ(screen.cell({3, 1}).color, TextColor::Yellow);
    EXPECT_EQ(screen.position(), (Position{23, 1}));
}

} // namespace
} // namespace kalmentro

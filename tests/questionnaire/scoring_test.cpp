// Whole answer sets driven through the real section scripts with typed keys.
#include "questionnaire/contents.h"
#include "questionnaire/run_section.h"

#include "console/run_ended.h"
#include "kit/memory_terminal.h"
#include "kit/run_keys.h"

#include "support/printers.h"

#include <gtest/gtest.h>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using kit::MemoryTerminal;
using kit::typedAnswers;

// The points of each section when its answers are typed.
std::array<float, 8> sectionPoints(const kit::AnswerSet& answers)
{
    std::array<float, 8> points{};
    for (std::size_t i = 0; i < Sections.size(); ++i) {
        // A new terminal and new RunVariables for each section keep Score to that section's
        // points, with nothing carried over from the one before.
        MemoryTerminal terminal;
        terminal.type(typedAnswers(answers[i]));
        Console console{terminal};
        console.open();
        RunVariables run{};
        runSection(console, run, Sections[i]);
        // Bytes left over would mean that the section asked fewer questions than there were
        // answers typed.
        EXPECT_EQ(terminal.bytesLeft(), 0U) << "section " << i + 1;
        points[i] = run.Score;
    }
    return points;
}

// One answer set and what it should earn; points[i] belongs to answers[i].
struct AnswerSetCase {
    const char* name;
    kit::AnswerSet answers;
    std::array<float, 8> points;
};

class AnswerSetTest : public ::testing::TestWithParam<AnswerSetCase> {};

TEST_P(AnswerSetTest, EarnsItsPointsSectionBySection)
{
    const AnswerSetCase& c = GetParam();
    const std::array<float, 8> points = sectionPoints(c.answers);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Compared without a tolerance, so a section score that is even slightly off a whole
        // number fails.
        EXPECT_EQ(points[i], c.points[i]) << "section " << i + 1;
    }
}

// The number in each name is the sum of its eight points: AllA48 has 1 + 16 + 2 + 2 + 13 + 2 + 2 +
// 10 = 48. GoogleTest allows only letters, digits and underscores in these names.
INSTANTIATE_TEST_SUITE_P(Examples, AnswerSetTest,
                         ::testing::Values(AnswerSetCase{"AllA48", kit::AllA, {1, 16, 2, 2, 13, 2, 2, 10}},
                                           AnswerSetCase{"DThenNo16", kit::DThenNo, {0, 5, 0, 0, 5, 2, 2, 2}},
                                           AnswerSetCase{"CThenNo10", kit::CThenNo, {2, 0, 0, 2, 1, 2, 1, 2}},
                                           AnswerSetCase{"Highest53", kit::Highest, {2, 16, 2, 2, 15, 2, 2, 12}},
                                           AnswerSetCase{"Lowest0", kit::Lowest, {0, 0, 0, 0, 0, 0, 0, 0}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ScoringTest, ARejectedAnswerEarnsNothingAndTheAcceptedOneOnce)
{
    MemoryTerminal terminal;
    // Four entries end with Enter: "x", an empty one, " c," and "c". C is worth 2 points in
    // section 1, so counting it twice would give 4.
    terminal.type("x\r\r c,\rc\r");
    Console console{terminal};
    console.open();
    RunVariables run{};
    runSection(console, run, Sections[0]);
    EXPECT_EQ(run.Score, 2.0F);
    // The key typed was a small c, so the answer is stored in upper case.
    EXPECT_EQ(run.currentAnswer, "C");
}

TEST(ScoringTest, ARejectedListItemIsAskedAgainAndScoredOnce)
{
    MemoryTerminal terminal;
    // The refused "e" goes in front of the ten good answers, so the first item is asked twice. The
    // total must still be the 16 points that ten A answers earn.
    terminal.type(typedAnswers("AAAAAAAAAA").insert(0, "e\r"));
    Console console{terminal};
    console.open();
    RunVariables run{};
    runSection(console, run, Sections[1]);
    EXPECT_EQ(run.Score, 16.0F);
}

TEST(ScoringTest, OnlyTheSectionsOwnLettersAreAccepted)
{
    // F is an answer in sections 6 and 7 alone; E is never a rating, C never a yes or no.
    const std::pair<std::size_t, std::string_view> rejected[] = {{0, "f"}, {2, "f"}, {1, "e"}, {7, "c"}};
    for (const auto& [index, answer] : rejected) {
        MemoryTerminal terminal;
        terminal.type(std::string(answer) + "\r");
        Console console{terminal};
        console.open();
        RunVariables run{};
        // Asked again, the section runs into the end of the typed input.
        EXPECT_THROW(runSection(console, run, Sections[index]), RunEnded) << "section " << index + 1;
    }
    // Indexes 5 and 6 are sections 6 and 7, whose six options reach F. Only one answer is typed,
    // so returning without RunEnded shows that it was accepted.
    for (const std::size_t index : {5U, 6U}) {
        MemoryTerminal terminal;
        terminal.type("f\r");
        Console console{terminal};
        console.open();
        RunVariables run{};
        runSection(console, run, Sections[index]);
        EXPECT_EQ(terminal.bytesLeft(), 0U);
    }
}

} // namespace
} // namespace kalmentro

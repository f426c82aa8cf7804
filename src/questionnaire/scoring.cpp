#include "questionnaire/scoring.h"

#include "answers/answer_field.h"

namespace kalmentro {

namespace {

// Fewer points mean better coping: points go both to over-reacting and to
// under-reacting. Answers that no rule names earn nothing, and so do items
// 2B, 2J, 5B, 5H and 8D whatever the answer. In section 8, A is yes and B no.
// One rule a line, as a table reads.
// clang-format off
constexpr ScoreRule ScoreRules[] = {
    {1, NoItem, "AB", 1},
    {1, NoItem, "C", 2},
    {2, 'A', "AD", 2},
    {2, 'C', "A", 2},
    {2, 'C', "D", 1},
    {2, 'D', "A", 2},
    {2, 'D', "D", 1},
    {2, 'E', "A", 2},
    {2, 'E', "B", 1},
    {2, 'F', "A", 2},
    {2, 'F', "B", 1},
    {2, 'G', "A", 2},
    {2, 'G', "D", 1},
    {2, 'H', "A", 2},
    {2, 'H', "B", 1},
    {2, 'I', "A", 2},
    {2, 'I', "B", 1},
    {3, NoItem, "AB", 2},
    {3, NoItem, "E", 1},
    {4, NoItem, "ABCE", 2},
    {5, 'A', "A", 2},
    {5, 'A', "B", 1},
    {5, 'C', "A", 2},
    {5, 'C', "D", 1},
    {5, 'D', "A", 2},
    {5, 'D', "D", 1},
    {5, 'E', "A", 2},
    {5, 'E', "B", 1},
    {5, 'F', "AD", 1},
    {5, 'G', "A", 2},
    {5, 'G', "B", 1},
    {5, 'I', "A", 2},
    {5, 'I', "B", 1},
    {5, 'J', "C", 1},
    {5, 'J', "D", 2},
    {6, NoItem, "ACDF", 2},
    {7, NoItem, "ADE", 2},
    {7, NoItem, "C", 1},
    {8, 'A', "A", 2},
    {8, 'B', "A", 2},
    {8, 'C', "B", 1},
    {8, 'E', "A", 1},
    {8, 'F', "A", 2},
    {8, 'G', "A", 1},
    {8, 'H', "A", 1},
    {8, 'I', "A", 1},
    {8, 'J', "B", 1},
};
// clang-format on

} // namespace

void applyScoreRules(float& score, int section, char item, std::string_view answer)
{
    for (const ScoreRule& rule : ScoreRules) {
        if (rule.section == section && rule.item == item && isAllowed(answer, rule.letters)) {
            score += static_cast<float>(rule.points);
        }
    }
}

} // namespace kalmentro

#pragma once

#include <string_view>

namespace kalmentro {

inline constexpr char NoItem = '-'; // the item of a single-choice section

// Points for the answers of one question or list item.
struct ScoreRule {
    int section;
    char item;
    std::string_view letters; // the answers that earn the points
    int points;
};

// Adds the points of the rule that the accepted answer matches, if any.
void applyScoreRules(float& score, int section, char item, std::string_view answer);

} // namespace kalmentro

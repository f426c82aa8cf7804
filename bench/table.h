#pragma once

#include <string>
#include <vector>

namespace kalmentro::bench {

// What a figure's budget holds against: the program's value over the
// baseline's, the program's value alone, or the baseline's over the program's;
// or no budget, the program's value only reported.
enum class Judged { Ratio, Value, SpeedUp, Reported };
enum class Bound { AtMost, Below, Exactly, AtLeast };

struct Budget {
    Judged judged;
    Bound bound;
    double limit;
};

// One line of the table: a value per round for the program and, in the same
// rounds, for its baseline.
struct Figure {
    std::string name;
    std::string unit;
    std::string baselineName; // empty when there is no baseline
    Budget budget;
    std::vector<double> program;
    std::vector<double> baseline;
};

inline constexpr int JudgedRounds = 21; // fewer rounds are too few to judge a budget by

double median(std::vector<double> values);

// The quantity the budget holds against, one per round.
std::vector<double> judgedValues(const Figure& figure);
bool judged(const Figure& figure);
bool met(const Figure& figure);

// A Markdown table, with a verdict for each figure that is judged.
std::string table(const std::vector<Figure>& figures);

} // namespace kalmentro::bench

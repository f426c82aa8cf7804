/*
 * Reduces the per-round values of each figure to a median, compares it with a budget and prints
 * the result as Markdown rows. judgedValues() first turns the program's and baseline's rounds into
 * the judged quantity; met() and table() both take their median from it, so the verdict and the
 * printed number agree. Values are paired by round index, so their order matters until the
 * quotients are made.
 */
#include "table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace kalmentro::bench {

namespace {

std::string number(double value)
{
    std::array<char, 32> text{};
    // Large and whole values print without decimals, others with three significant digits: 100.4
    // gives "100", 3 gives "3" and 12.345 gives "12.3".
    const char* format = value >= 100 || value == std::floor(value) ? "%.0f" : "%.3g";
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

std::string withUnit(double value, const std::string& unit) { return number(value) + " " + unit; }

// In a quotient of two values the unit cancels out, so ratios and speed-ups are given as a
// multiple, "x".
std::string judgedUnit(const Figure& figure)
{
    const bool plain = figure.budget.judged == Judged::Value || figure.budget.judged == Judged::Reported;
    return plain ? figure.unit : "x";
}

std::string withJudgedUnit(const Figure& figure, double value)
{
    const std::string unit = judgedUnit(figure);
    return unit == "x" ? number(value) + "x" : withUnit(value, unit);
}

std::string boundText(Bound bound)
{
    switch (bound) {
    case Bound::AtMost:
        return "at most";
    case Bound::Below:
        return "below";
    case Bound::Exactly:
        return "exactly";
    case Bound::AtLeast:
        return "at least";
    }
    return {};
}

// A speed-up with the bound AtLeast and the limit 2 reads "at least 2x faster".
std::string budgetText(const Figure& figure)
{
    if (figure.budget.judged == Judged::Reported) {
        return "none";
    }
    const std::string text = boundText(figure.budget.bound) + " " + withJudgedUnit(figure, figure.budget.limit);
    return figure.budget.judged == Judged::SpeedUp ? text + " faster" : text;
}

std::string verdict(const Figure& figure)
{
    if (figure.budget.judged == Judged::Reported) {
        return "reported";
    }
    // Tested before met(), so that a run with too few rounds shows neither success nor a miss.
    if (!judged(figure)) {
        return "not judged";
    }
    return met(figure) ? "met" : "MISSED";
}

} // namespace

// Takes its own copy because sorting would break the pairing of rounds in the caller's figure.
double median(std::vector<double> values)
{
    if (values.empty()) {
        throw std::logic_error("a median of nothing");
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An even count averages the middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<double> judgedValues(const Figure& figure)
{
    std::vector<double> values;
    for (std::size_t round = 0; round < figure.program.size(); ++round) {
        switch (figure.budget.judged) {
        case Judged::Ratio:
            // at() throws if the baseline has fewer rounds than the program.
            values.push_back(figure.program[round] / figure.baseline.at(round));
            break;
        case Judged::Value:
        case Judged::Reported:
            values.push_back(figure.program[round]);
            break;
        case Judged::SpeedUp:
            // The inverse of the ratio, so that more is better: a baseline of 6 against a program
            // of 2 gives 3.
            values.push_back(figure.baseline.at(round) / figure.program[round]);
            break;
        }
    }
    return values;
}

bool judged(const Figure& figure)
{
    return figure.budget.judged != Judged::Reported && figure.program.size() >= JudgedRounds;
}

bool met(const Figure& figure)
{
    // The median of the quotients, not the quotient of the medians: program 2, 6, 8 over baseline
    // 1, 2, 8 gives 2, 3, 1 and so 2, where the medians alone would give 6 / 2 = 3.
    const double value = median(judgedValues(figure));
    const double limit = figure.budget.limit;
    switch (figure.budget.bound) {
    case Bound::AtMost:
        return value <= limit;
    case Bound::Below:
        return value < limit;
    case Bound::Exactly:
        // Compared without a tolerance, so it suits values that are exact, such as counts.
        return value == limit;
    case Bound::AtLeast:
        return value >= limit;
    }
    return false;
}

std::string table(const std::vector<Figure>& figures)
{
    std::string text =
        "| figure | rounds | kalmentro | baseline | judged: median (min-max) | budget | verdict |\n"
        "|---|---|---|---|---|---|---|\n";
    for (const Figure& figure : figures) {
        const std::vector<double> values = judgedValues(figure);
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        // Without a baseline there is nothing to take a median of, and median() would throw.
        const std::string baseline = figure.baseline.empty()
            ? "-"
            : withUnit(median(figure.baseline), figure.unit) + " (" + figure.baselineName + ")";
        text += "| " + figure.name + " | " + std::to_string(figure.program.size()) + " | "
            + withUnit(median(figure.program), figure.unit) + " | " + baseline + " | "
            + withJudgedUnit(figure, median(values)) + " (" + number(*low) + "-" + number(*high) + ") | "
            + budgetText(figure) + " | " + verdict(figure) + " |\n";
    }
    return text;
}

} // namespace kalmentro::bench

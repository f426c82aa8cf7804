#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kalmentro {

// A range of scores and the closing text shown for it.
struct ResultBand {
    std::optional<int> upperBound; // the highest score in the band; none for the last
    std::string_view closingText;  // lines separated by '\n'
};

extern const std::array<ResultBand, 6> ResultBands;

// The first band, in order, whose upper bound the score does not exceed.
const ResultBand& resultBandFor(float score);

} // namespace kalmentro

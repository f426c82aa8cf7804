/*
 * Turns a final score into its closing text by walking upper bounds in ascending order, each
 * inclusive: 10 takes the second band, 10.5 the third.
 */
#include "evaluation/result_band.h"

#include "evaluation/evaluation_texts.h"

namespace kalmentro {

const std::array<ResultBand, 6> ResultBands{{
    {5, ClosingTexts[0]},
    {10, ClosingTexts[1]},
    {15, ClosingTexts[2]},
    {25, ClosingTexts[3]},
    {35, ClosingTexts[4]},
    {std::nullopt, ClosingTexts[5]},
}};

const ResultBand& resultBandFor(float score)
{
    for (const ResultBand& band : ResultBands) {
        if (!band.upperBound || score <= static_cast<float>(*band.upperBound)) {
            return band;
        }
    }
    return ResultBands.back();
}

} // namespace kalmentro

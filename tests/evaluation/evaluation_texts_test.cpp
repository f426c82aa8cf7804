#include "evaluation/evaluation_texts.h"

#include "support/text_layout.h"

#include <gtest/gtest.h>

namespace kalmentro {
namespace {

// The analysis and result screens depend on the exact line counts, and a
// line that is too long, indented or padded would wrap or shift the screen.
TEST(EvaluationTextsTest, EachTextHasItsLineCountAndFitsTheScreen)
{
    for (const testing::Paragraph& paragraph : {
             testing::Paragraph{"analysis 1", AnalysisFirstParagraph, 11},
             testing::Paragraph{"analysis 2", AnalysisSecondParagraph, 5},
             testing::Paragraph{"band 1", ClosingTexts[0], 8},
             testing::Paragraph{"band 2", ClosingTexts[1], 5},
             testing::Paragraph{"band 3", ClosingTexts[2], 5},
             testing::Paragraph{"band 4", ClosingTexts[3], 7},
             testing::Paragraph{"band 5", ClosingTexts[4], 10},
             testing::Paragraph{"band 6", ClosingTexts[5], 7},
         }) {
        testing::expectParagraph(paragraph);
    }
}

} // namespace
} // namespace kalmentro

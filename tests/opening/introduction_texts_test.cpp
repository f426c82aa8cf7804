#include "opening/introduction_texts.h"

#include "support/text_layout.h"

#include <gtest/gtest.h>

namespace kalmentro {
namespace {

// The introduction screen's layout depends on the exact line counts, and a
// line that is too long, indented or padded would wrap or shift the screen.
TEST(IntroductionTextsTest, EachTextHasItsLineCountAndFitsTheScreen)
{
    for (const testing::Paragraph& paragraph : {
             testing::Paragraph{"introduction 1", IntroductionFirstParagraph, 9},
             testing::Paragraph{"introduction 2", IntroductionSecondParagraph, 2},
         }) {
        testing::expectParagraph(paragraph);
    }
}

} // namespace
} // namespace kalmentro

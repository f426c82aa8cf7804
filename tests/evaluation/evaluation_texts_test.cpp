#include "evaluation/evaluation_texts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalmentro {
namespace {

struct TextCase {
    std::string_view name;
    std::string_view text;
    std::size_t lines;
};

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return lines;
        }
        start = end + 1;
    }
}

// The analysis and result screens depend on the exact line counts, and a
// line that is too long, indented or padded would wrap or shift the screen.
TEST(EvaluationTextsTest, EachTextHasItsLineCountAndFitsTheScreen)
{
    const TextCase cases[] = {
        {"analysis 1", AnalysisFirstParagraph, 11},
        {"analysis 2", AnalysisSecondParagraph, 5},
        {"band 1", ClosingTexts[0], 8},
        {"band 2", ClosingTexts[1], 5},
        {"band 3", ClosingTexts[2], 5},
        {"band 4", ClosingTexts[3], 7},
        {"band 5", ClosingTexts[4], 10},
        {"band 6", ClosingTexts[5], 7},
    };
    for (const TextCase& c : cases) {
        const std::vector<std::string_view> lines = splitLines(c.text);
        EXPECT_EQ(lines.size(), c.lines) << c.name;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            const std::string where = std::string(c.name) + ", line " + std::to_string(i + 1);
            EXPECT_FALSE(line.empty()) << where;
            EXPECT_LE(line.size(), 74u) << where;
            EXPECT_FALSE(line.starts_with(' ')) << where;
            EXPECT_FALSE(line.ends_with(' ')) << where;
            for (const char ch : line) {
                EXPECT_TRUE(ch >= 32 && ch <= 126) << where << ": code " << int(static_cast<unsigned char>(ch));
            }
        }
    }
}

} // namespace
} // namespace kalmentro

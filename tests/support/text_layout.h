#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kalmentro::testing {

// Screen texts never wrap on an 80-column screen.
inline constexpr std::size_t MaxTextLineLength = 74;

inline std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return lines;
        }
        text.remove_prefix(end + 1);
    }
}

// A line of a screen text: not empty, within the limit, printable ASCII,
// no trailing blank.
inline void expectScreenLine(std::string_view line, const std::string& where)
{
    EXPECT_FALSE(line.empty()) << where << ": empty line";
    EXPECT_LE(line.size(), MaxTextLineLength) << where << ": \"" << line << "\"";
    for (const char c : line) {
        EXPECT_TRUE(c >= 32 && c <= 126) << where << ": character code " << int{static_cast<unsigned char>(c)};
    }
    EXPECT_FALSE(line.ends_with(' ')) << where << ": trailing space";
}

// A paragraph: its exact line count, each line a screen line, flush left.
struct Paragraph {
    const char* name;
    std::string_view text;
    std::size_t lines;
};

inline void expectParagraph(const Paragraph& paragraph)
{
    const std::vector<std::string_view> lines = linesOf(paragraph.text);
    EXPECT_EQ(lines.size(), paragraph.lines) << paragraph.name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string where = std::string(paragraph.name) + ", line " + std::to_string(i + 1);
        expectScreenLine(lines[i], where);
        EXPECT_FALSE(lines[i].starts_with(' ')) << where << ": leading space";
    }
}

} // namespace kalmentro::testing

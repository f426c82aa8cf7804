#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kalmentro::testing {

// One answer letter per question: a letter for each single-choice section,
// ten for each list section.
using AnswerSet = std::array<std::string_view, 8>;

inline constexpr AnswerSet AllA{"A", "AAAAAAAAAA", "A", "A", "AAAAAAAAAA", "A", "A", "AAAAAAAAAA"};
inline constexpr AnswerSet DThenNo{"D", "DDDDDDDDDD", "D", "D", "DDDDDDDDDD", "D", "D", "BBBBBBBBBB"};
inline constexpr AnswerSet CThenNo{"C", "CCCCCCCCCC", "C", "C", "CCCCCCCCCC", "C", "C", "BBBBBBBBBB"};
inline constexpr AnswerSet Highest{"C", "AAAAAAAAAA", "A", "A", "AAAAAAAAAD", "A", "A", "AABAAAAAAB"};
inline constexpr AnswerSet Lowest{"D", "CCCCCCCCCC", "C", "D", "CCCCCCCCCA", "B", "B", "BBABBBBBBA"};

// Each answer typed in lower case and ended with Enter.
inline std::string typedAnswers(std::string_view answers)
{
    std::string keys;
    for (const char letter : answers) {
        keys += static_cast<char>(letter - 'A' + 'a');
        keys += '\r';
    }
    return keys;
}

// The keys of a whole run: a key for each pause and every answer in order.
inline std::string runKeys(const AnswerSet& answers)
{
    std::string keys = "  ";
    for (const std::string_view section : answers) {
        keys += typedAnswers(section);
    }
    return keys + " ";
}

} // namespace kalmentro::testing

#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kalmentro::kit {

// One question of a whole run, in the order the run asks them.
struct Question {
    int section;              // the section's number
    char item;                // the item's letter in a list section, NoItem in a single-choice one
    std::string_view letters; // the answers it accepts
};

// Every question of a run, from the section table.
const std::vector<Question>& questionsOfARun();

// The answer letters of a run, section by section: one letter for a
// single-choice section, one per item for a list section.
using AnswerSet = std::array<std::string_view, 8>;

inline constexpr AnswerSet AllA{"A", "AAAAAAAAAA", "A", "A", "AAAAAAAAAA", "A", "A", "AAAAAAAAAA"};
inline constexpr AnswerSet DThenNo{"D", "DDDDDDDDDD", "D", "D", "DDDDDDDDDD", "D", "D", "BBBBBBBBBB"};
inline constexpr AnswerSet CThenNo{"C", "CCCCCCCCCC", "C", "C", "CCCCCCCCCC", "C", "C", "BBBBBBBBBB"};
inline constexpr AnswerSet Highest{"C", "AAAAAAAAAA", "A", "A", "AAAAAAAAAD", "A", "A", "AABAAAAAAB"};
inline constexpr AnswerSet Lowest{"D", "CCCCCCCCCC", "C", "D", "CCCCCCCCCA", "B", "B", "BBABBBBBBA"};

// The letters of every question in turn, varying from question to question
// within what each accepts.
std::string variedAnswers();

// Each letter typed in lower case and ended with Enter.
std::string typedAnswers(std::string_view letters);

// The keys of a whole run: a key for each of the two opening pauses, every
// answer in order (one letter per question), and a key for the pause at the
// analysis screen; the run then ends on the result screen by itself. Throws
// std::invalid_argument when the letters are not one accepted answer for
// each question of the section table.
std::string runKeys(std::string_view answers);
std::string runKeys(const AnswerSet& answers);

} // namespace kalmentro::kit

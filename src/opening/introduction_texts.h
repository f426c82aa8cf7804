/*
 * Holds the wording of the introduction as compile-time text, which showIntroduction prints line
 * by line in yellow. The line breaks here are the ones the reader sees, so rewording a paragraph
 * means breaking its lines again by hand.
 */
#pragma once

#include <string_view>

namespace kalmentro {

// The two paragraphs of the introduction screen, one '\n' between lines.

inline constexpr std::string_view IntroductionFirstParagraph =
    "From the day you are born you meet a tangle of troubles and complications.\n"
    "That may sound daunting, but it is simply how things are. All through your\n"
    "life you have to learn to adapt to shocks and setbacks, large and small,\n"
    "and to change the way you behave to suit what has happened. Fortunately,\n"
    "the human mind and body are well made for the task: they are adaptable and\n"
    "remarkably tough. Even so, some people manage it better than others. Some\n"
    "take a hard knock in their stride; others find that even a small upset can\n"
    "throw them for days. This questionnaire is meant to show you how well you\n"
    "adapt to the crises of everyday life.";

// Neither paragraph ends in '\n', because showIntroduction prints the empty line between them
// itself.
inline constexpr std::string_view IntroductionSecondParagraph =
    "The test is of use only if you answer every question openly and honestly:\n"
    "give the answer that is true of you, not the one you would like to give.";

} // namespace kalmentro

/*
 * Asks for one answer below a list item that the caller has already printed. The result goes back
 * through the run variables: currentAnswer holds what was read for scoring, and invalidAnswer
 * tells runList whether to repeat the item.
 */
#include "questionnaire/prompts.h"

#include "answers/answer_field.h"
#include "answers/answer_reader.h"

#include <string_view>

namespace kalmentro {

namespace {

constexpr std::string_view RatingQuestion = "How annoyed, upset, or disturbed would you most likely become?";
constexpr std::string_view RatingScale =
    "  A)  Extremely seriously\n"
    "  B)  Seriously\n"
    "  C)  Slightly\n"
    "  D)  Not at all";
constexpr std::string_view RatingAnswerPrompt = "What is your answer? (A-D)  >";
// Has to match the letters in the scale and the prompt; an E typed here is rejected.
constexpr std::string_view RatingLetters = "ABCD";

constexpr std::string_view YesNoAnswerPrompt = "Answer (A) for Yes, (B) for No.  >";
constexpr std::string_view YesNoLetters = "AB";

// The clear happens for accepted and rejected answers alike, so a caller that repeats an item must
// print its text again.
void answerAndClear(Console& console, RunVariables& run, std::string_view prompt, std::string_view letters)
{
    readAnswer(console, run, prompt);
    run.invalidAnswer = !isAllowed(run.currentAnswer, letters);
    console.clearScreen();
}

} // namespace

void RatingPrompt(Console& console, RunVariables& run)
{
    run.invalidAnswer = false;
    printEmptyLines(console, 2);
    console.printLine(RatingQuestion);
    printEmptyLines(console, 1);
    printLines(console, RatingScale);
    printEmptyLines(console, 1);
    answerAndClear(console, run, RatingAnswerPrompt, RatingLetters);
}

void YesNoPrompt(Console& console, RunVariables& run)
{
    run.invalidAnswer = false;
    printEmptyLines(console, 2);
    answerAndClear(console, run, YesNoAnswerPrompt, YesNoLetters);
}

} // namespace kalmentro

/*
 * Keeps both forms of one input line, deriving the field from the stored raw text.
 */
#include "answers/answer_reader.h"

#include "answers/answer_field.h"

namespace kalmentro {

void readAnswer(Console& console, RunVariables& run, std::string_view prompt)
{
    run.rawAnswer = console.readLine(prompt);
    run.currentAnswer = answerField(run.rawAnswer);
}

} // namespace kalmentro

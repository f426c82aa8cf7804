/*
 * Turns answer letters into the keystrokes of a whole run, checked against the section table. The
 * table is flattened once into a list of questions, and an answer belongs to the question at the
 * same index, so the order of that list is what ties everything together.
 */
#include "kit/run_keys.h"

#include "questionnaire/contents.h"
#include "questionnaire/scoring.h"

#include <stdexcept>

namespace kalmentro::kit {

namespace {

// Bounds a section to ten entries: at() throws std::out_of_range for an eleventh item, while
// substr() would just stop at J.
constexpr std::string_view Letters = "ABCDEFGHIJ";
constexpr std::string_view RatingLetters = "ABCD";
constexpr std::string_view YesNoLetters = "AB";
constexpr char PauseKey = ' ';

std::vector<Question> fromSections()
{
    std::vector<Question> questions;
    for (const Section& section : Sections) {
        switch (section.kind) {
        case SectionKind::SingleChoice:
            questions.push_back({section.number, NoItem, Letters.substr(0, section.entries.size())});
            break;
        case SectionKind::RatedList:
        case SectionKind::YesNoList:
            for (std::size_t index = 0; index < section.entries.size(); ++index) {
                questions.push_back({section.number, Letters.at(index),
                                     section.kind == SectionKind::RatedList ? RatingLetters : YesNoLetters});
            }
            break;
        }
    }
    return questions;
}

} // namespace

const std::vector<Question>& questionsOfARun()
{
    // Built on the first call and kept until the process ends, so callers may hold the reference.
    static const std::vector<Question> questions = fromSections();
    return questions;
}

std::string variedAnswers()
{
    std::string answers;
    for (const Question& question : questionsOfARun()) {
        // The answers so far give the question's index: at index 5, "AB" yields 5 % 2 = 1, so B.
        answers += question.letters[answers.size() % question.letters.size()];
    }
    return answers;
}

std::string typedAnswers(std::string_view letters)
{
    std::string keys;
    for (const char letter : letters) {
        // Expects capitals: 'C' becomes 'c'.
        keys += static_cast<char>(letter - 'A' + 'a');
        keys += '\r';
    }
    return keys;
}

std::string runKeys(std::string_view answers)
{
    const std::vector<Question>& questions = questionsOfARun();
    // Must come before the loop, which indexes the questions by the answers' positions.
    if (answers.size() != questions.size()) {
        throw std::invalid_argument(std::to_string(answers.size()) + " answers for " + std::to_string(questions.size())
                                    + " questions");
    }
    for (std::size_t index = 0; index < answers.size(); ++index) {
        const Question& question = questions[index];
        // The match is case-sensitive, so a lower-case letter is refused.
        if (question.letters.find(answers[index]) == std::string_view::npos) {
            throw std::invalid_argument(std::string("section ") + std::to_string(question.section) + ", item "
                                        + question.item + " does not accept " + answers[index]);
        }
    }
    // With 35 accepted letters this makes 2 + 70 + 1 = 73 keys.
    return std::string(2, PauseKey) + typedAnswers(answers) + PauseKey;
}

std::string runKeys(const AnswerSet& answers)
{
    std::string letters;
    for (const std::string_view section : answers) {
        // Joined without separators; the check then sees one string, not the sections' bounds.
        letters += section;
    }
    return runKeys(letters);
}

} // namespace kalmentro::kit

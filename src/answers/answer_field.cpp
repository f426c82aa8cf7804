/*
 * Cuts an answer out of a typed line and checks it against a set of letters, byte by byte and
 * without regard to the locale.
 */
#include "answers/answer_field.h"

#include <algorithm>

namespace kalmentro {

std::string answerField(std::string_view line)
{
    // A line of spaces alone gives npos, which is capped so that substr gets a valid start and
    // returns an empty field.
    const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
    std::string field(line.substr(start, line.find(',', start) - start));
    for (char& character : field) {
        if (character >= 'a' && character <= 'z') {
            character = static_cast<char>(character - 'a' + 'A');
        }
    }
    return field;
}

bool isAllowed(std::string_view answer, std::string_view letters)
{
    return answer.size() == 1 && letters.find(answer.front()) != std::string_view::npos;
}

} // namespace kalmentro

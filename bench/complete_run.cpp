#include "complete_run.h"

#include "mainsequence/main_sequence.h"
#include "recording_terminal.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace kalmentro::bench {

namespace {

struct SectionAnswers {
    int count;
    std::string_view letters; // the letters the section accepts
};

constexpr std::array<SectionAnswers, 8> AnswerSheet{{
    {1, "ABCDE"},
    {10, "ABCD"},
    {1, "ABCDE"},
    {1, "ABCDE"},
    {10, "ABCD"},
    {1, "ABCDEF"},
    {1, "ABCDEF"},
    {10, "AB"},
}};

constexpr char PauseKey = ' ';
constexpr char Enter = '\r';

} // namespace

std::string completeRunKeys()
{
    std::string keys{PauseKey, PauseKey};
    std::size_t answer = 0; // the letters vary from answer to answer, within what each allows
    for (const SectionAnswers& section : AnswerSheet) {
        for (int item = 0; item < section.count; ++item, ++answer) {
            keys += section.letters[answer % section.letters.size()];
            keys += Enter;
        }
    }
    keys += PauseKey;
    return keys;
}

Script recordCompleteRun()
{
    RecordingTerminal terminal(completeRunKeys());
    runQuestionnaire(terminal);
    if (terminal.askedPastTheKeys() || terminal.keysLeft() != 0) {
        throw std::logic_error("the keys of a complete run do not end the run on the result screen");
    }
    return terminal.script();
}

} // namespace kalmentro::bench

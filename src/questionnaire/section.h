#pragma once

#include <span>
#include <string_view>

namespace kalmentro {

enum class SectionKind { SingleChoice, RatedList, YesNoList };

// One numbered section of the questionnaire. Texts that take several screen
// lines hold them separated by '\n'; each line is printed on its own.
struct Section {
    int number;
    SectionKind kind;
    int leadBlankLines;                        // empty lines after the number line
    std::string_view intro;                    // the scenario or the instruction
    std::span<const std::string_view> entries; // options or items, in letter order from A
    std::string_view prompt;                   // SingleChoice only: the section's own prompt
};

} // namespace kalmentro

#pragma once

#include "kit/memory_terminal.h"

#include <string_view>

namespace kalmentro::bench {

using kit::Recording;

// A recording in the form the replay baseline reads, held in a memory file
// that a child process inherits.
class ScriptFile {
public:
    explicit ScriptFile(const Recording& recording);
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;
    ~ScriptFile();

    [[nodiscard]] int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// What a terminal without colours or cursor movement would need for the same
// screens: one byte per printed character and CR LF per line end.
std::size_t plainTextSize(std::string_view written);

} // namespace kalmentro::bench

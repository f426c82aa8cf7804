#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalmentro::bench {

// What a program did on its terminal, in order: each write call with its
// bytes, and each key it read.
struct Step {
    enum class Kind { Write, ReadKey };
    Kind kind;
    std::string bytes; // Write only
};

struct Script {
    std::vector<Step> steps;

    [[nodiscard]] std::size_t writeCalls() const;
    [[nodiscard]] std::size_t keyReads() const;
    [[nodiscard]] std::string written() const;
    [[nodiscard]] std::string writtenBeforeFirstKey() const;
};

// A script in the form the replay baseline reads, held in a memory file that
// a child process inherits.
class ScriptFile {
public:
    explicit ScriptFile(const Script& script);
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

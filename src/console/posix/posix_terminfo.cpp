#include "console/posix/posix_terminfo.h"

#include <algorithm>

// Last: term.h defines macros with common names (lines, columns, ...).
#include <term.h>

namespace kalmentro {

namespace {

constexpr std::size_t LongestTerminalName = 64;

bool isNameCharacter(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
        || (character >= '0' && character <= '9') || character == '-' || character == '_' || character == '.'
        || character == '+';
}

// tigetstr answers a null pointer for absent and (char*)-1 for "not a string".
bool hasString(const char* capability)
{
    const char* value = ::tigetstr(capability);
    return value != nullptr && value != reinterpret_cast<const char*>(-1); // NOLINT(performance-no-int-to-ptr)
}

} // namespace

bool isPlainTerminalName(std::string_view name)
{
    return !name.empty() && name.size() <= LongestTerminalName && name.front() != '.'
        && std::all_of(name.begin(), name.end(), isNameCharacter);
}

TerminalCapabilities readTerminfo(const char* name, int descriptor)
{
    if (name == nullptr || !isPlainTerminalName(name)) {
        return {};
    }
    int status = 0;
    // With a place for the status, setupterm reports a missing entry instead
    // of printing and exiting.
    if (::setupterm(name, descriptor, &status) != 0 || status != 1) {
        return {};
    }
    const TerminalCapabilities capabilities{
        .erasesInCurrentColor = ::tigetflag("bce") > 0,
        .erasesCharacters = hasString("ech"),
    };
    ::del_curterm(cur_term);
    cur_term = nullptr;
    return capabilities;
}

} // namespace kalmentro

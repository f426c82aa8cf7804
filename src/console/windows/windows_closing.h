#pragma once

#include "console/terminal.h"

#include <optional>
#include <string_view>

namespace kalmentro {

// What the Windows terminal knows when it is closed.
struct ClosingConsole {
    unsigned long processes = 0; // attached to the console, this one among them; 0 when there is none
    // The event that ended the run early (the break key, the end of input, a
    // lost terminal, the system's request to end); none when it ran to its end.
    std::optional<Event::Kind> endedBy;
    bool keyboardIsConsole = false;
    bool screenIsConsole = false;
};

// Whether the screen is kept, and a key waited for, before the program ends.
// Only where the console's window closes with the program (it is the only
// process attached: started by a double-click, or by a terminal that closes
// its tab), after a run that came to its end by itself, with the keyboard and
// the screen the console's: a run ended by the break key was ended on
// purpose, and with keys from a pipe or a file there is nobody to press one.
[[nodiscard]] bool waitsForAKey(const ClosingConsole& console);

// The console window's title while it waits.
inline constexpr std::wstring_view EndedTitle =
    L"kalmentro - the questionnaire has ended; press any key to close this window";

} // namespace kalmentro

/*
 * Decides whether a key is awaited at closing; zero attached processes means no.
 */
#include "console/windows/windows_closing.h"

namespace kalmentro {

bool waitsForAKey(const ClosingConsole& console)
{
    return console.processes == 1 && !console.endedBy && console.keyboardIsConsole && console.screenIsConsole;
}

} // namespace kalmentro

#include "console/posix/drawing_terminal.h"

#include "console/posix/posix_terminfo.h"

#include <cstdlib>

namespace kalmentro {

TerminalCapabilities drawingTerminal(TerminalCapabilities named, const MultiplexerVariables& variables)
{
    // An empty value says nothing: it is how people clear one by hand.
    if (!variables.tmux.empty() || !variables.sty.empty()) {
        named.erasesInCurrentColor = false;
    }
    return named;
}

TerminalCapabilities readDrawingTerminal()
{
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr ? std::string_view{} : std::string_view(value);
    };
    return drawingTerminal(readTerminfo(std::getenv("TERM")), {.tmux = variable("TMUX"), .sty = variable("STY")});
}

} // namespace kalmentro

#pragma once

#include "console/vt/vt_encoder.h"

#include <string_view>

namespace kalmentro {

// What tmux (TMUX) and GNU screen (STY) put into the environment of what
// runs inside them; empty when unset.
struct MultiplexerVariables {
    std::string_view tmux;
    std::string_view sty;
};

// What the terminal that draws the program's bytes can do, given what TERM's
// entry says. Inside tmux or GNU screen the multiplexer draws, whatever TERM
// names: both erase in their own default colours, never in the current one.
TerminalCapabilities drawingTerminal(TerminalCapabilities named, const MultiplexerVariables& variables);

// The same from the environment: TERM's entry, TMUX and STY. Nothing is
// asked of the terminal: the first screen waits for no answer, and every
// byte typed stays a key.
TerminalCapabilities readDrawingTerminal();

} // namespace kalmentro

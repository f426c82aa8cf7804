#pragma once

#include <termios.h>

namespace kalmentro::signals {

// Catches the signals the run answers to. Each handler only raises its flag
// and wakes a waiting poll through wakeDescriptor(). A fatal signal gets the
// terminal back to these modes, with a visible cursor and whole-screen
// scrolling, before the process dies.
void install(const termios* found, int terminal);
void uninstall();

// Readable once a caught signal has arrived; drainWake() empties it.
int wakeDescriptor();
void drainWake();

bool takeBreakRequest(); // SIGINT, SIGQUIT (the terminal's Ctrl+\)
bool endRequested();     // SIGTERM, SIGHUP
bool takeResize();       // SIGWINCH
bool takeSuspend();      // SIGTSTP
bool takeContinue();     // SIGCONT

} // namespace kalmentro::signals

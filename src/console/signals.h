#pragma once

namespace kalmentro::signals {

// Catches the signals the run answers to. Each handler only raises its flag
// and wakes a waiting poll through wakeDescriptor().
void install();
void uninstall();

// Readable once a caught signal has arrived; drainWake() empties it.
int wakeDescriptor();
void drainWake();

bool takeBreakRequest(); // SIGINT, SIGQUIT (the terminal's Ctrl+\)
bool endRequested();     // SIGTERM, SIGHUP
bool takeResize();       // SIGWINCH

} // namespace kalmentro::signals

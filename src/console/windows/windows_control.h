#pragma once

namespace kalmentro::control {

// How the console was found, put back by a crash before the process dies.
struct FoundConsole {
    void* input = nullptr;  // the console input handle, or null when input is not a console
    void* output = nullptr; // the screen buffer, or null when output is not a console
    unsigned long inputMode = 0;
    unsigned long cursorSize = 25;
    bool cursorVisible = true;
    unsigned short attribute = 0x07;
};

// Takes the console's control events. The handler only raises a flag and
// sets wakeEvent(); on close, logoff and shutdown it then waits, bounded, for
// givenBack() before the system ends the process. A crash restores `found`.
void install(const FoundConsole& found);
void uninstall();

// Set when a control event has come; an auto-reset event to wait on, or
// null if none could be made.
void* wakeEvent();

bool takeBreakRequest(); // Ctrl+Break, and Ctrl+C sent by another program
bool endRequested();     // the console closed, logoff, shutdown

// The console is as it was found: a waiting handler may let the system go on.
void givenBack();

} // namespace kalmentro::control

#pragma once

#include "console/screen.h"

#include <chrono>
#include <termios.h>

namespace kalmentro::signals {

// Catches the signals the run answers to. Each handler only raises its flag
// and wakes a waiting poll through wakeDescriptor(); none restarts the call
// it interrupts. A fatal signal gets the keyboard back to the modes found
// and the screen back as prepared below before the process dies. False, with
// errno set and nothing caught, when the wake pipe cannot be made.
bool install(const termios* found, int keyboard, int screen);
void uninstall();

// What a fatal signal writes to the screen: the bytes of a normal give-back
// that leaves the cursor where noted last; nothing once dropped, while the
// screen is not taken. Written as a normal end asked for writes them, with
// the same patience.
void noteFatalGiveBack(Position cursorAt);
void dropFatalGiveBack();

// How long a give-back waits for a terminal that has stopped reading.
inline constexpr std::chrono::milliseconds GiveBackPatience{500};

// A SIGALRM every period from now on interrupts a blocking call, as any
// caught signal does: one entered just after an alarm is cut short by the
// next. Zero stops them.
void alarmEvery(std::chrono::milliseconds period);

// Stops the process as the terminal's stop key would. In an orphaned process
// group, where no shell could continue it, the kernel discards the stop and
// the process goes on at once.
void stop();

// Readable once a caught signal has arrived; drainWake() empties it.
int wakeDescriptor();
void drainWake();

bool takeBreakRequest(); // SIGINT, SIGQUIT (the terminal's Ctrl+\)
bool endRequested();     // SIGTERM, SIGHUP; a SIGALRM follows the first a second later
bool takeResize();       // SIGWINCH
bool takeSuspend();      // SIGTSTP
bool takeContinue();     // SIGCONT

} // namespace kalmentro::signals

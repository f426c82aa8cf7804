#pragma once

#include "console/screen.h"

#include <chrono>
#include <termios.h>

namespace kalmentro::signals {

// Catches the signals the run answers to. Each handler only raises its flag
// and wakes a waiting poll through wakeDescriptor(); none restarts the call
// it interrupts. Every other signal whose default action ends the process
// (a crash, SIGUSR1, SIGXFSZ, the real-time ones, ...) gets the keyboard back
// to the modes found and the screen back as prepared below, then ends the
// process as it would have; one found ignored stays ignored. False, with
// errno set and nothing caught, when the wake pipe cannot be made.
bool install(const termios* found, int keyboard, int screen);
void uninstall();

// What a deadly signal writes to the screen: the bytes of a normal give-back
// that leaves the cursor where noted last; nothing once dropped, while the
// screen is not taken. Written as the normal end writes them, with the same
// patience.
void noteFatalGiveBack(Position cursorAt);
void dropFatalGiveBack();

// The write tick: while on, a SIGALRM every WriteTick interrupts a blocking
// call, as any caught signal does; one entered just after a tick is cut
// short by the next. The terminal leaves it on from a write until its next
// wait for a key, so that a screen's many writes cost one setitimer. The only user of the real-time timer, and so of
// SIGALRM: one sent from elsewhere only wakes.
inline constexpr std::chrono::milliseconds WriteTick{250};
void setTicking(bool on);
// How many ticks have come so far.
unsigned ticks();

// Stops the process as the terminal's stop key would. In an orphaned process
// group, where no shell could continue it, the kernel discards the stop and
// the process goes on at once.
void stop();

// Readable once a caught signal has arrived; drainWake() empties it.
int wakeDescriptor();
void drainWake();

bool takeBreakRequest(); // SIGINT, SIGQUIT sent to the program
bool endRequested();     // SIGTERM, SIGHUP
bool takeResize();       // SIGWINCH
bool takeSuspend();      // SIGTSTP
bool takeContinue();     // SIGCONT

} // namespace kalmentro::signals

#include "console/posix/posix_output.h"

#include "console/posix/posix_signals.h"

#include <termios.h>

namespace kalmentro {

namespace {

// How many write ticks each try at the give-back may pass with nothing taken.
constexpr unsigned AsThingsAre = 2;
constexpr unsigned WithOutputResumed = 1;
constexpr unsigned Alone = 1;

bool writeWithPatience(int screen, std::string_view& bytes, unsigned patience)
{
    unsigned idleSince = signals::ticks();
    return writeAll(screen, bytes, [&](bool progressed) {
        if (progressed) {
            idleSince = signals::ticks();
        }
        return signals::ticks() - idleSince >= patience;
    });
}

// Output stopped by tcflow goes on with TCOON. The terminal's own stop (the
// Linux console's Scroll Lock, the stop key under IXON) is not one that
// TCOON ends; Linux ends it when IXON is turned off, so it is turned on and
// off, and the modes set back as they were.
void resumeOutput(int screen)
{
    ::tcflow(screen, TCOON);
    termios modes{};
    if (::tcgetattr(screen, &modes) != 0) {
        return;
    }
    termios flowing = modes;
    flowing.c_iflag |= IXON;
    ::tcsetattr(screen, TCSANOW, &flowing);
    flowing.c_iflag &= ~static_cast<tcflag_t>(IXON);
    ::tcsetattr(screen, TCSANOW, &flowing);
    ::tcsetattr(screen, TCSANOW, &modes);
}

} // namespace

bool inTheForeground(int screen) { return ::tcgetpgrp(screen) == ::getpgrp(); }

void writeGiveBack(int screen, std::string_view bytes)
{
    signals::setTicking(true);
    std::string_view left = bytes;
    if (!writeWithPatience(screen, left, AsThingsAre) && inTheForeground(screen)) {
        resumeOutput(screen);
        if (!writeWithPatience(screen, left, WithOutputResumed) && ::tcflush(screen, TCOFLUSH) == 0) {
            left = bytes;
            writeWithPatience(screen, left, Alone);
        }
    }
    signals::setTicking(false);
}

} // namespace kalmentro

#include "console/posix_terminal.h"

#include "console/signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/ioctl.h>

namespace kalmentro {

namespace {

constexpr cc_t BreakKey = 0x1c; // Ctrl+\, sent as SIGQUIT by the terminal

// Keys arrive one at a time, unechoed and untranslated. Signal generation
// stays on for the break key alone: Ctrl+C and Ctrl+Z are ordinary keys.
termios rawMode(termios mode)
{
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_lflag |= ISIG;
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    // Every line end is sent as CR LF already; LF must not gain a second CR.
    mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    mode.c_cc[VINTR] = _POSIX_VDISABLE;
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    mode.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    mode.c_cc[VQUIT] = BreakKey;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

} // namespace

PosixTerminal::~PosixTerminal() { giveBack(); }

void PosixTerminal::takeOver()
{
    inputIsTerminal_ = ::tcgetattr(In, &found_) == 0;
    signals::install(inputIsTerminal_ ? &found_ : nullptr, Out);
    raw_ = rawMode(found_);
    taken_ = true;
    retake();
}

void PosixTerminal::giveBack()
{
    if (!taken_) {
        return;
    }
    taken_ = false;
    if (inputIsTerminal_) {
        ::tcsetattr(In, TCSANOW, &found_);
    }
    signals::uninstall();
}

bool PosixTerminal::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(Out, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            pollfd ready{Out, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else if (written < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

Input PosixTerminal::read(std::optional<std::chrono::milliseconds> timeout)
{
    std::array<pollfd, 2> watched{{{In, POLLIN, 0}, {signals::wakeDescriptor(), POLLIN, 0}}};
    const int milliseconds = timeout ? static_cast<int>(timeout->count()) : -1;
    for (;;) {
        const int ready = ::poll(watched.data(), watched.size(), milliseconds);
        if (ready < 0 && errno == EINTR) {
            continue; // the handler has written to the wake pipe
        }
        if (ready < 0) {
            return {Input::Kind::HungUp};
        }
        if (ready == 0) {
            return {Input::Kind::TimedOut};
        }
        if (watched[1].revents != 0) {
            signals::drainWake();
            return {Input::Kind::Signal};
        }
        char byte = 0;
        const ssize_t count = ::read(In, &byte, 1);
        if (count == 1) {
            return {Input::Kind::Byte, byte};
        }
        if (count == 0) {
            return {Input::Kind::Ended};
        }
        if (errno != EINTR && errno != EAGAIN) {
            return {Input::Kind::HungUp}; // EIO: the terminal's other side has closed
        }
    }
}

Input PosixTerminal::waitForSignal()
{
    // Input is not read here: keys typed meanwhile stay for later.
    std::array<pollfd, 2> watched{{{In, 0, 0}, {signals::wakeDescriptor(), POLLIN, 0}}};
    for (;;) {
        const int ready = ::poll(watched.data(), watched.size(), -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || watched[0].revents != 0) {
            return {Input::Kind::HungUp};
        }
        signals::drainWake();
        return {Input::Kind::Signal};
    }
}

void PosixTerminal::discardInput()
{
    if (inputIsTerminal_) {
        ::tcflush(In, TCIFLUSH);
    }
}

WindowSize PosixTerminal::windowSize()
{
    winsize size{};
    if (::ioctl(Out, TIOCGWINSZ, &size) == 0 || ::ioctl(In, TIOCGWINSZ, &size) == 0) {
        if (size.ws_col > 0 && size.ws_row > 0) {
            return {size.ws_col, size.ws_row};
        }
    }
    return {80, 25}; // not a terminal
}

bool PosixTerminal::takeBreakRequest() { return signals::takeBreakRequest(); }
bool PosixTerminal::endRequested() { return signals::endRequested(); }
bool PosixTerminal::takeResize() { return signals::takeResize(); }
bool PosixTerminal::takeSuspend() { return signals::takeSuspend(); }
bool PosixTerminal::takeContinue() { return signals::takeContinue(); }

void PosixTerminal::retake()
{
    if (inputIsTerminal_) {
        // TCSANOW: keys typed before the first screen are the user's, not to be flushed.
        ::tcsetattr(In, TCSANOW, &raw_);
    }
}

void PosixTerminal::stop()
{
    if (inputIsTerminal_) {
        ::tcsetattr(In, TCSANOW, &found_);
    }
    // SIGSTOP, not SIGTSTP: a SIGTSTP the process raises itself is discarded
    // when its process group is orphaned.
    ::raise(SIGSTOP);
    retake();
}

} // namespace kalmentro

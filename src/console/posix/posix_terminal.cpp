#include "console/posix/posix_terminal.h"

#include "console/posix/posix_signals.h"
#include "console/posix/posix_terminfo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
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

// The poll timeout until the deadline, rounded up; -1 for none.
int millisecondsUntil(std::optional<Deadline> deadline)
{
    if (!deadline) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Writes all of the bytes; false when the terminal cannot take them.
bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            pollfd ready{descriptor, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else if (written < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace

PosixTerminal::~PosixTerminal() { close(); }

void PosixTerminal::open(const Screen& model)
{
    model_ = &model;
    encoder_ = VtEncoder(readTerminfo(std::getenv("TERM")));
    inputIsTerminal_ = ::tcgetattr(In, &found_) == 0;
    signals::install(inputIsTerminal_ ? &found_ : nullptr, Out);
    raw_ = rawMode(found_);
    takeModes();
}

void PosixTerminal::close()
{
    if (model_ == nullptr) {
        return;
    }
    giveScreenBack();
    restoreModes();
    signals::uninstall();
    model_ = nullptr;
}

void PosixTerminal::giveScreenBack()
{
    if (!screenTaken_) {
        return;
    }
    screenTaken_ = false;
    encoder_.close(*model_);
    flush(); // nothing more to do if the terminal has gone
}

void PosixTerminal::takeModes()
{
    if (inputIsTerminal_) {
        // TCSANOW: keys typed before the first screen are the user's, not to be flushed.
        ::tcsetattr(In, TCSANOW, &raw_);
    }
}

void PosixTerminal::restoreModes()
{
    if (inputIsTerminal_) {
        ::tcsetattr(In, TCSANOW, &found_);
    }
}

// Suspended by SIGTSTP from another process: the shell gets the terminal as
// it was found until the process is continued.
void PosixTerminal::suspend()
{
    giveScreenBack();
    restoreModes();
    // SIGSTOP, not SIGTSTP: a SIGTSTP the process raises itself is discarded
    // when its process group is orphaned.
    ::raise(SIGSTOP);
    takeModes();
    signals::takeContinue();
}

std::optional<Event> PosixTerminal::signalEvent()
{
    if (signals::takeBreakRequest()) {
        return Event{Event::Kind::Break};
    }
    if (signals::endRequested()) {
        return Event{Event::Kind::Terminate};
    }
    if (signals::takeSuspend()) {
        suspend();
        return Event{Event::Kind::Continued};
    }
    if (signals::takeContinue()) {
        // Stopped and continued by someone else, who may have changed the modes.
        takeModes();
        return Event{Event::Kind::Continued};
    }
    if (signals::takeResize()) {
        return Event{Event::Kind::Resized};
    }
    return std::nullopt;
}

Event PosixTerminal::check() { return signalEvent().value_or(Event{Event::Kind::TimedOut}); }

// Bytes are read one at a time and only when no decoded key is waiting:
// keys typed after the last answer belong to whatever reads the terminal
// next, usually the shell.
Event PosixTerminal::next(std::optional<Deadline> deadline)
{
    for (;;) {
        if (auto event = signalEvent()) {
            return *event;
        }
        if (auto key = decoder_.take()) {
            return {Event::Kind::Key, *key};
        }
        if (auto event = waitAndRead(deadline)) {
            return *event;
        }
    }
}

// Waits for a byte, a signal, the end of an Esc wait or the deadline; a
// byte read goes to the decoder. An event when the wait ends in one.
std::optional<Event> PosixTerminal::waitAndRead(std::optional<Deadline> deadline)
{
    int timeout = millisecondsUntil(deadline);
    const bool escapeWait = decoder_.incomplete() && (timeout < 0 || timeout >= EscapeTimeout.count());
    if (escapeWait) {
        timeout = static_cast<int>(EscapeTimeout.count());
    }
    std::array<pollfd, 2> watched{{{In, POLLIN, 0}, {signals::wakeDescriptor(), POLLIN, 0}}};
    const int ready = ::poll(watched.data(), watched.size(), timeout);
    if (ready < 0) {
        // EINTR: the handler has written to the wake pipe.
        return errno == EINTR ? std::nullopt : std::optional{Event{Event::Kind::Lost}};
    }
    if (ready == 0) {
        if (!escapeWait) {
            return Event{Event::Kind::TimedOut};
        }
        decoder_.timeOut();
        return std::nullopt;
    }
    if (watched[1].revents != 0) {
        signals::drainWake();
        return std::nullopt;
    }
    char byte = 0;
    const ssize_t count = ::read(In, &byte, 1);
    if (count == 1) {
        decoder_.feed(byte);
    } else if (count == 0) {
        if (!decoder_.incomplete()) {
            return Event{Event::Kind::InputEnded};
        }
        decoder_.timeOut(); // the last key ends with the input
    } else if (errno != EINTR && errno != EAGAIN) {
        return Event{Event::Kind::Lost}; // EIO: the terminal's other side has closed
    }
    return std::nullopt;
}

void PosixTerminal::discardInput()
{
    decoder_.clear();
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
    return {ScreenColumns, ScreenRows}; // not a terminal
}

void PosixTerminal::show(const ScreenChange& change)
{
    encoder_.show(*model_, change);
    screenTaken_ = screenTaken_ || change.kind == ScreenChange::Kind::Taken;
}

void PosixTerminal::redraw()
{
    encoder_.redraw(*model_);
    screenTaken_ = true;
}

void PosixTerminal::showMessage(std::string_view text) { encoder_.message(text); }

bool PosixTerminal::flush()
{
    const bool written = writeAll(Out, encoder_.bytes());
    encoder_.clearBytes();
    return written;
}

} // namespace kalmentro

#include "console/posix/posix_terminal.h"

#include "console/posix/posix_signals.h"
#include "console/posix/prompt_line.h"
#include "console/vt/next_event.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/ioctl.h>

namespace kalmentro {

namespace {

constexpr cc_t BreakKey = 0x1c; // Ctrl+\, sent as SIGQUIT by the terminal

// Keys arrive one at a time, unechoed and untranslated. Signal generation
// stays on for the break key alone: Ctrl+C and Ctrl+Z are ordinary keys,
// and the break key's signal flushes no output the terminal has yet to show.
termios rawMode(termios mode)
{
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_lflag |= ISIG | NOFLSH;
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    // Every line end is sent as CR LF already; LF must not gain a second CR.
    mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    mode.c_cc[VINTR] = _POSIX_VDISABLE;
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    mode.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
#ifdef VSTATUS
    mode.c_cc[VSTATUS] = _POSIX_VDISABLE; // BSD and macOS: Ctrl+T would print a status line
#endif
    mode.c_cc[VQUIT] = BreakKey;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

// The poll timeout until the deadline, rounded up; -1 for none.
int millisecondsUntil(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    if (!deadline) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, std::numeric_limits<int>::max()));
}

// TCSANOW: keys typed meanwhile are the user's, not to be flushed, and no
// output has to drain first.
bool setModes(int descriptor, const termios& modes)
{
    int result = 0;
    do {
        result = ::tcsetattr(descriptor, TCSANOW, &modes);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool isOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF; }

// Descriptors 0 to 2 found closed are held by /dev/null, so that nothing
// opened later (the wake pipe) is taken for standard
// input, output or error. Each open takes the lowest free descriptor.
void holdClosedStandardDescriptors()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (!isOpen(descriptor) && ::open("/dev/null", O_RDWR | O_NOCTTY) < 0) {
            return; // none to be had: writes to a closed one fail harmlessly
        }
    }
}

// Throws away what the terminal has yet to read of the output; false when
// there is no such terminal. Only from the terminal's foreground: from
// elsewhere it would stop the process (SIGTTOU), or take another job's output.
bool discardUnreadOutput(int screen) { return ::tcgetpgrp(screen) == ::getpgrp() && ::tcflush(screen, TCOFLUSH) == 0; }

// What went wrong, with the system's reason, on standard error.
void complain(const char* what) { std::fprintf(stderr, "kalmentro: %s: %s\n", what, std::strerror(errno)); }

} // namespace

PosixTerminal::~PosixTerminal() { close(); }

void PosixTerminal::open(const Screen& model)
{
    model_ = &model;
    lost_ = false;
    // Closed from the start, the keyboard has ended and the screen is not
    // there: the run ends at once, with nothing taken.
    if (!isOpen(in_) || !isOpen(out_)) {
        lost_ = true;
        return;
    }
    holdClosedStandardDescriptors();
    encoder_ = VtEncoder();
    inputIsTerminal_ = ::tcgetattr(in_, &found_) == 0;
    if (!signals::install(inputIsTerminal_ ? &found_ : nullptr, in_, out_)) {
        complain("cannot catch the signals");
        lost_ = true;
        return;
    }
    undo_.push(&PosixTerminal::uninstallSignals);
    keptWhileStopped_ = undo_.size();
    raw_ = rawMode(found_);
    takeModes();
}

void PosixTerminal::close() { undo_.undoAll(); }

void PosixTerminal::takeModes()
{
    if (inputIsTerminal_ && setRawModes()) {
        undo_.push(&PosixTerminal::restoreModes);
    }
}

// Raw mode on the keyboard; a terminal that refuses it ends the run as lost.
bool PosixTerminal::setRawModes()
{
    if (setModes(in_, raw_)) {
        return true;
    }
    complain("cannot set the terminal's modes");
    lost_ = true;
    return false;
}

void PosixTerminal::restoreModes()
{
    if (!setModes(in_, found_)) {
        complain("cannot give the terminal its modes back");
    }
}

// An undo step, and so a member function. NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void PosixTerminal::uninstallSignals() { signals::uninstall(); }

void PosixTerminal::takeScreen()
{
    if (screenTaken_ || lost_) {
        return;
    }
    screenTaken_ = true;
    undo_.push(&PosixTerminal::giveScreenBack);
}

// Until the give-back is written, a fatal signal writes it too: one that
// cuts this one short still gives the terminal back.
void PosixTerminal::giveScreenBack()
{
    screenTaken_ = false;
    const Position cursorAt = givenBackAt();
    belowMessage_.reset();
    signals::noteFatalGiveBack(cursorAt);
    encoder_.close(cursorAt);
    const std::string& giveBack = encoder_.bytes();
    const bool given = signals::endRequested() ? writeWithPatience(giveBack) : write(giveBack, std::nullopt);
    // Asked to end, and the terminal reads nothing: what it has yet to read
    // is thrown away, and the give-back goes alone. Nothing more to do if
    // the terminal does not take that either.
    if (!given && signals::endRequested() && discardUnreadOutput(out_)) {
        writeWithPatience(giveBack);
    }
    encoder_.clearBytes();
    signals::dropFatalGiveBack();
}

Position PosixTerminal::givenBackAt() const { return belowMessage_ ? *belowMessage_ : promptLine(*model_); }

// Suspended by SIGTSTP from another process: the shell gets the terminal as
// it was found until the process is continued. Where nobody could continue
// it, the process is not stopped and takes the terminal again at once.
void PosixTerminal::suspend()
{
    undo_.undoTo(keptWhileStopped_);
    if (signals::endRequested()) {
        return; // asked to end meanwhile: the terminal is given back already
    }
    signals::stop();
    takeModes();
    signals::takeContinue();
}

std::optional<Event> PosixTerminal::signalEvent()
{
    if (lost_) {
        return Event{Event::Kind::Lost};
    }
    if (signals::takeBreakRequest()) {
        return Event{Event::Kind::Break};
    }
    if (signals::endRequested()) {
        return Event{Event::Kind::Terminate};
    }
    if (signals::takeSuspend()) {
        suspend();
        return Event{signals::endRequested() ? Event::Kind::Terminate : Event::Kind::Continued};
    }
    if (signals::takeContinue()) {
        // Stopped and continued by someone else, who may have changed the modes.
        if (inputIsTerminal_) {
            setRawModes();
        }
        return Event{Event::Kind::Continued};
    }
    if (signals::takeResize()) {
        return Event{Event::Kind::Resized};
    }
    return std::nullopt;
}

std::optional<Event> PosixTerminal::check() { return signalEvent(); }

// Bytes are read one at a time and only when no decoded key is waiting:
// keys typed after the last answer belong to whatever reads the terminal
// next, usually the shell.
Event PosixTerminal::next()
{
    return nextEvent([this] { return signalEvent(); }, [this] { return decoder_.take(); },
                     [this] { return waitAndRead(); });
}

// Waits for a byte, a signal or the end of an Esc wait; a byte read goes to
// the decoder. An event when the wait ends in one.
std::optional<Event> PosixTerminal::waitAndRead()
{
    const bool escapeWait = decoder_.incomplete();
    std::array<pollfd, 2> watched{{{in_, POLLIN, 0}, {signals::wakeDescriptor(), POLLIN, 0}}};
    const int ready = ::poll(watched.data(), watched.size(), escapeWait ? static_cast<int>(EscapeTimeout.count()) : -1);
    if (ready < 0) {
        // EINTR: the handler has written to the wake pipe.
        return errno == EINTR ? std::nullopt : std::optional{Event{Event::Kind::Lost}};
    }
    if (ready == 0) {
        decoder_.timeOut();
        return std::nullopt;
    }
    if (watched[1].revents != 0) {
        signals::drainWake();
        return std::nullopt;
    }
    char byte = 0;
    const ssize_t count = ::read(in_, &byte, 1);
    if (count == 1) {
        decoder_.feed(byte);
    } else if (count == 0) {
        return endOfInput(decoder_);
    } else if (errno != EINTR && errno != EAGAIN) {
        return Event{Event::Kind::Lost}; // EIO: the terminal's other side has closed
    }
    return std::nullopt;
}

void PosixTerminal::discardInput()
{
    decoder_.clear();
    if (inputIsTerminal_) {
        ::tcflush(in_, TCIFLUSH);
    }
}

WindowSize PosixTerminal::windowSize()
{
    winsize size{};
    if (::ioctl(out_, TIOCGWINSZ, &size) == 0 || ::ioctl(in_, TIOCGWINSZ, &size) == 0) {
        if (size.ws_col > 0 && size.ws_row > 0) {
            return {size.ws_col, size.ws_row};
        }
    }
    return {ScreenColumns, ScreenRows}; // not a terminal
}

// Whatever the window shows beyond the 80x25 is erased when the screen is taken.
void PosixTerminal::noteWindowSize()
{
    const WindowSize size = windowSize();
    encoder_.setWindowLarger(size.columns > ScreenColumns || size.rows > ScreenRows);
}

void PosixTerminal::show(const ScreenChange& change)
{
    if (change.kind == ScreenChange::Kind::Taken) {
        noteWindowSize();
    }
    encoder_.show(*model_, change);
    if (change.kind == ScreenChange::Kind::Taken) {
        takeScreen();
    } else if (change.kind == ScreenChange::Kind::Cleared) {
        belowMessage_.reset();
    }
}

// Everything is drawn anew: what the terminal has yet to read of earlier
// output is thrown away first, so that redraws asked for while it reads
// nothing do not queue up behind one another.
void PosixTerminal::redraw()
{
    discardUnreadOutput(out_);
    noteWindowSize();
    encoder_.redraw(*model_);
    belowMessage_.reset();
    takeScreen();
}

// The message clears the screen: it is taken from then on.
void PosixTerminal::showMessage(std::string_view text)
{
    encoder_.message(text);
    belowMessage_ = promptLineBelowMessage(text.size(), windowSize());
    takeScreen();
}

// A fatal signal while the bytes are written gives the terminal back where
// they leave it.
bool PosixTerminal::flush()
{
    if (screenTaken_) {
        signals::noteFatalGiveBack(givenBackAt());
    }
    const bool written = !lost_ && write(encoder_.bytes(), std::nullopt);
    encoder_.clearBytes();
    return written;
}

// All of the bytes in one write, unless a signal or a terminal that takes
// them in parts cuts it short; false when the terminal cannot take them.
// Waiting for a terminal that has stopped reading ends when the run is asked
// to end, or for the give-back at the time given.
bool PosixTerminal::write(std::string_view bytes, std::optional<Clock::time_point> giveUpAt)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(out_, bytes.data(), bytes.size());
        const int error = errno;
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0 || (error != EINTR && error != EAGAIN)) {
            return false;
        }
        if (bytes.empty()) {
            break;
        }
        if (giveUpAt ? Clock::now() >= *giveUpAt : signals::endRequested()) {
            return false;
        }
        if (written < 0 && error == EAGAIN && !waitUntilWritable(giveUpAt)) {
            return false;
        }
    }
    return true;
}

// Asked to end, the run gives a terminal that has stopped reading so long
// to take the bytes; a write that blocks is interrupted.
bool PosixTerminal::writeWithPatience(std::string_view bytes)
{
    const auto giveUpAt = Clock::now() + signals::GiveBackPatience; // by the first alarm
    signals::alarmEvery(signals::GiveBackPatience);
    const bool written = write(bytes, giveUpAt);
    signals::alarmEvery(std::chrono::milliseconds::zero());
    return written;
}

// For output that does not block: until the terminal takes more, or the
// wait ends as a write would.
bool PosixTerminal::waitUntilWritable(std::optional<Clock::time_point> giveUpAt)
{
    for (;;) {
        std::array<pollfd, 2> watched{{{out_, POLLOUT, 0}, {signals::wakeDescriptor(), POLLIN, 0}}};
        const int ready = ::poll(watched.data(), watched.size(), millisecondsUntil(giveUpAt));
        if (ready == 0 || (ready < 0 && errno != EINTR)) {
            return false;
        }
        if (watched[0].revents != 0) {
            return true; // writable, or an error the write will tell
        }
        if (watched[1].revents != 0) {
            signals::drainWake(); // the flags stay for the next look at them
        }
        if (!giveUpAt && signals::endRequested()) {
            return false;
        }
    }
}

} // namespace kalmentro

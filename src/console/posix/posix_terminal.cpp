#include "console/posix/posix_terminal.h"

#include "console/posix/posix_output.h"
#include "console/posix/posix_signals.h"
#include "console/posix/prompt_line.h"
#include "console/vt/next_event.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <utility>

namespace kalmentro {

namespace {

// Ctrl+\, read as a byte of its own: the terminal makes no signal of it,
// which would reach everyone in its foreground, the shell of a script that
// started the program among them.
constexpr char BreakKey = 0x1c;

// Keys arrive one at a time, unechoed and untranslated; no key makes a
// signal, so Ctrl+C and Ctrl+Z are ordinary keys and the break key is read.
termios rawMode(termios mode)
{
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    // Every line end is sent as CR LF already; LF must not gain a second CR.
    mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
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

// Throws away what the terminal has yet to read of the output.
void discardUnreadOutput(int screen)
{
    if (inTheForeground(screen)) {
        ::tcflush(screen, TCOFLUSH);
    }
}

// Whether a byte can be read at once.
bool readable(int descriptor)
{
    pollfd ready{descriptor, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

// What went wrong, with the system's reason, on standard error.
void complain(const char* what) { std::fprintf(stderr, "kalmentro: %s: %s\n", what, std::strerror(errno)); }

} // namespace

PosixTerminal::~PosixTerminal() { close(); }

void PosixTerminal::open(const Screen& model)
{
    model_ = &model;
    lost_ = false;
    closing_ = false;
    breakAsked_ = false;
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

void PosixTerminal::close()
{
    closing_ = true;
    undo_.undoAll();
}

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

// Until the give-back is written, a deadly signal writes it too: one that
// cuts this one short still gives the terminal back. Stopped for a while,
// the terminal waits for it as for any screen, unless the run is asked to
// end meanwhile; at the end it has the give-back's patience.
void PosixTerminal::giveScreenBack()
{
    screenTaken_ = false;
    const Position cursorAt = givenBackAt();
    belowMessage_.reset();
    signals::noteFatalGiveBack(cursorAt);
    encoder_.close(cursorAt);
    if (closing_ || !write(encoder_.bytes())) {
        writeGiveBack(out_, encoder_.bytes());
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
    if (endOrBreakTaken()) {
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
    if (std::exchange(breakAsked_, false) || signals::takeBreakRequest()) {
        return Event{Event::Kind::Break};
    }
    if (signals::endRequested()) {
        return Event{Event::Kind::Terminate};
    }
    if (signals::takeSuspend()) {
        suspend();
        if (endOrBreakTaken()) {
            return signalEvent();
        }
        return Event{Event::Kind::Continued};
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
// the decoder. An event when the wait ends in one. A byte that has come
// goes first: the Esc wait is over only when none has.
std::optional<Event> PosixTerminal::waitAndRead()
{
    signals::setTicking(false); // waiting for a key, nothing is written
    std::array<pollfd, 2> watched{{{in_, POLLIN, 0}, {signals::wakeDescriptor(), POLLIN, 0}}};
    const int ready =
        ::poll(watched.data(), watched.size(), escapeWait_.millisecondsLeft(decoder_, EscapeWait::steadyNow()));
    if (ready < 0 && errno != EINTR) { // EINTR: the handler has written to the wake pipe
        return Event{Event::Kind::Lost};
    }
    if (ready <= 0 || watched[0].revents == 0) {
        if (ready > 0) {
            signals::drainWake();
        }
        escapeWait_.endIfOver(decoder_, EscapeWait::steadyNow());
        return std::nullopt;
    }
    char byte = 0;
    const ssize_t count = ::read(in_, &byte, 1);
    if (count == 1) {
        take(byte);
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

// A deadly signal while the bytes are written gives the terminal back where
// they leave it.
bool PosixTerminal::flush()
{
    if (screenTaken_) {
        signals::noteFatalGiveBack(givenBackAt());
    }
    const bool written = !lost_ && write(encoder_.bytes());
    encoder_.clearBytes();
    return written;
}

// All of the bytes, unless the terminal cannot take them or the run is asked
// to end while it waits for one that has stopped taking them.
bool PosixTerminal::write(std::string_view bytes)
{
    signals::setTicking(true);
    return writeAll(out_, bytes, [this](bool) { return endAsked(); });
}

void PosixTerminal::take(char byte)
{
    if (inputIsTerminal_ && byte == BreakKey) {
        breakAsked_ = true;
    } else {
        escapeWait_.feed(decoder_, byte, EscapeWait::steadyNow());
    }
}

bool PosixTerminal::endOrBreakTaken() const { return breakAsked_ || signals::endRequested(); }

// Asked to end, or the break key: typed meanwhile too, while a write waits.
// The keys typed before it are read and kept, in order; those after it stay
// unread.
bool PosixTerminal::endAsked()
{
    breakAsked_ = breakAsked_ || signals::takeBreakRequest();
    while (inputIsTerminal_ && !breakAsked_ && readable(in_)) {
        char byte = 0;
        if (::read(in_, &byte, 1) != 1) {
            break; // the next wait for a key tells
        }
        take(byte);
    }
    return breakAsked_ || signals::endRequested();
}

} // namespace kalmentro

#include "console/posix/posix_signals.h"

#include "console/posix/posix_output.h"
#include "console/vt/vt_encoder.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace kalmentro::signals {

namespace {

// The state a signal handler may touch: lock-free flags and counts, and the
// pipe that wakes poll.
std::atomic<bool> BreakRequest{false};
std::atomic<bool> EndRequest{false};
std::atomic<bool> ResizeRequest{false};
std::atomic<bool> SuspendRequest{false};
std::atomic<bool> ContinueRequest{false};
std::atomic<unsigned> Ticks{0};
std::atomic<bool> Ticking{false};
std::array<int, 2> wakePipe{-1, -1};

// For the emergency restore: written before the handlers are installed.
termios emergencyModes{};
bool emergencyModesKnown = false;
int emergencyKeyboard = -1;
int emergencyScreen = -1;

// Where the fatal give-back leaves the cursor, as row * 256 + column, in
// one atomic word; -1 for none.
std::atomic<int> fatalGiveBackAt{-1};
constexpr int RowShift = 8;
constexpr int ColumnMask = (1 << RowShift) - 1;

// SIGALRM is the write tick.
constexpr std::array CaughtSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT, SIGALRM};
// The other signals whose default action ends the process, beyond SIGKILL;
// SIGPIPE is ignored instead, so that a write tells. The real-time ones
// follow at install. SIGIO is SIGPOLL where it ends the process; where it
// is a signal of its own (the BSDs), it is ignored by default.
constexpr std::array DeadlySignals{
    SIGABRT, SIGBUS,    SIGFPE,  SIGILL,    SIGSEGV, SIGSYS, SIGTRAP, SIGXCPU, SIGXFSZ, // with a core dump
    SIGUSR1, SIGUSR2,   SIGPROF, SIGVTALRM,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef __linux__
    SIGPWR,  SIGSTKFLT,
#endif
};
std::array<struct sigaction, CaughtSignals.size()> previousActions{};
struct sigaction previousPipeAction {};
// By signal number, for the deadly ones caught: what they had before. A
// program starts with each at its default, which needs no copy: the copies
// (the memory of about three pages) are kept only for a handler found.
enum class Found : unsigned char { NotCaught, Default, Handler };
std::array<Found, NSIG> deadlyCaught{};
std::array<struct sigaction, NSIG> previousDeadlyActions{};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free
              && std::atomic<unsigned>::is_always_lock_free);

extern "C" void onSignal(int signal)
{
    const int savedErrno = errno;
    switch (signal) {
    case SIGINT:
    case SIGQUIT:
        BreakRequest = true;
        break;
    case SIGTERM:
    case SIGHUP:
        EndRequest = true;
        break;
    case SIGWINCH:
        ResizeRequest = true;
        break;
    case SIGTSTP:
        SuspendRequest = true;
        break;
    case SIGCONT:
        ContinueRequest = true;
        break;
    case SIGALRM:
        ++Ticks;
        break;
    default:
        break;
    }
    const char wake = 0;
    [[maybe_unused]] const auto written = ::write(wakePipe[1], &wake, 1); // full pipe: already awake
    errno = savedErrno;
}

// Only async-signal-safe calls, and no allocation: the keyboard's modes
// first, as they need no write; then the give-back's bytes, made on the
// stack, with a bound on the wait. What fails here can be neither told nor
// mended: the process ends all the same. With SA_RESETHAND the signal's
// default action follows, once the handler returns.
extern "C" void onDeadlySignal(int signal)
{
    if (emergencyModesKnown) {
        ::tcsetattr(emergencyKeyboard, TCSANOW, &emergencyModes);
    }
    if (const int at = fatalGiveBackAt.load(); at >= 0) {
        writeGiveBack(emergencyScreen, VtEncoder::closing({at >> RowShift, at & ColumnMask}).view());
    }
    ::raise(signal);
}

void catchDeadly(int signal, const struct sigaction& action)
{
    struct sigaction found {};
    if (::sigaction(signal, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) {
        return; // not a signal here, or one the parent meant to be ignored
    }
    struct sigaction previous {};
    if (::sigaction(signal, &action, &previous) != 0) {
        return;
    }
    const auto at = static_cast<std::size_t>(signal);
    if (previous.sa_handler == SIG_DFL && (previous.sa_flags & SA_SIGINFO) == 0) {
        deadlyCaught.at(at) = Found::Default;
    } else {
        previousDeadlyActions.at(at) = previous;
        deadlyCaught.at(at) = Found::Handler;
    }
}

bool makeNonBlocking(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0
        && ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) == 0;
}

// Made once, kept for the life of the process.
bool makeWakePipe()
{
    if (wakePipe[0] >= 0) {
        return true;
    }
    if (::pipe(wakePipe.data()) != 0) {
        return false;
    }
    if (!makeNonBlocking(wakePipe[0]) || !makeNonBlocking(wakePipe[1])) {
        const int error = errno;
        ::close(wakePipe[0]);
        ::close(wakePipe[1]);
        wakePipe = {-1, -1};
        errno = error;
        return false;
    }
    return true;
}

} // namespace

bool install(const termios* found, int keyboard, int screen)
{
    if (!makeWakePipe()) {
        return false;
    }
    emergencyModesKnown = found != nullptr;
    if (found != nullptr) {
        emergencyModes = *found;
    }
    emergencyKeyboard = keyboard;
    emergencyScreen = screen;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) {
        ::sigaction(CaughtSignals[i], &action, &previousActions[i]);
    }
    // A terminal or pipe that has gone away makes write fail with EPIPE instead.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previousPipeAction);

    // One deadly signal at a time; the write tick still comes.
    struct sigaction deadly {};
    deadly.sa_handler = onDeadlySignal;
    deadly.sa_flags = static_cast<int>(SA_RESETHAND);
    sigfillset(&deadly.sa_mask);
    sigdelset(&deadly.sa_mask, SIGALRM);
    for (const int signal : DeadlySignals) {
        catchDeadly(signal, deadly);
    }
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        catchDeadly(signal, deadly);
    }
#endif
    return true;
}

void uninstall()
{
    setTicking(false); // a tick after the handler goes would end the process
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) {
        ::sigaction(CaughtSignals[i], &previousActions[i], nullptr);
    }
    ::sigaction(SIGPIPE, &previousPipeAction, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (std::size_t signal = 0; signal < deadlyCaught.size(); ++signal) {
        const Found found = std::exchange(deadlyCaught.at(signal), Found::NotCaught);
        if (found != Found::NotCaught) {
            ::sigaction(static_cast<int>(signal),
                        found == Found::Default ? &byDefault : &previousDeadlyActions.at(signal), nullptr);
        }
    }
}

void noteFatalGiveBack(Position cursorAt) { fatalGiveBackAt = cursorAt.row << RowShift | cursorAt.column; }

void dropFatalGiveBack() { fatalGiveBackAt = -1; }

// setitimer, a plain system call, is the one writer of the timer; it fails
// only for values out of range. Called only when the tick changes: a
// screen's writes come between two waits for a key, and arm it once.
void setTicking(bool on)
{
    static_assert(WriteTick < std::chrono::seconds(1));
    if (Ticking.exchange(on) == on) {
        return;
    }
    itimerval every{};
    if (on) {
        every.it_value.tv_usec = static_cast<suseconds_t>(std::chrono::microseconds(WriteTick).count());
        every.it_interval = every.it_value;
    }
    ::setitimer(ITIMER_REAL, &every, nullptr);
}

unsigned ticks() { return Ticks.load(); }

namespace {

// The parent, in another group of the same session, keeps the process group
// from being orphaned: it can continue the process.
bool parentCanContinue()
{
    const pid_t parent = ::getppid();
    const pid_t parentGroup = ::getpgid(parent);
    return parentGroup >= 0 && parentGroup != ::getpgrp() && ::getsid(parent) == ::getsid(0);
}

} // namespace

// Where the parent cannot tell, the stop signal's default action decides;
// where it can, SIGSTOP, which no tool in between (valgrind) leaves undone.
void stop()
{
    if (parentCanContinue()) {
        ::raise(SIGSTOP);
        return;
    }
    struct sigaction stopping {};
    stopping.sa_handler = SIG_DFL;
    sigemptyset(&stopping.sa_mask);
    struct sigaction caught {};
    ::sigaction(SIGTSTP, &stopping, &caught);
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &caught, nullptr);
}

int wakeDescriptor() { return wakePipe[0]; }

void drainWake()
{
    std::array<char, 64> sink{};
    while (::read(wakePipe[0], sink.data(), sink.size()) > 0) {}
}

bool takeBreakRequest() { return BreakRequest.exchange(false); }
bool endRequested() { return EndRequest.load(); }
bool takeResize() { return ResizeRequest.exchange(false); }
bool takeSuspend() { return SuspendRequest.exchange(false); }
bool takeContinue() { return ContinueRequest.exchange(false); }

} // namespace kalmentro::signals

#include "console/posix/posix_signals.h"

#include "console/vt/vt_encoder.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace kalmentro::signals {

namespace {

// The state a signal handler may touch: lock-free flags and the pipe that wakes poll.
std::atomic<bool> BreakRequest{false};
std::atomic<bool> EndRequest{false};
std::atomic<bool> ResizeRequest{false};
std::atomic<bool> SuspendRequest{false};
std::atomic<bool> ContinueRequest{false};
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

// SIGALRM only wakes.
constexpr std::array CaughtSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT, SIGALRM};
constexpr std::array FatalSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
std::array<struct sigaction, CaughtSignals.size()> previousActions{};
std::array<struct sigaction, FatalSignals.size()> previousFatalActions{};
struct sigaction previousPipeAction {};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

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
        // A write to a terminal that reads nothing, entered after the flag
        // was last looked at, is cut short too. Only the first end asked for
        // sets the alarm: from then on the give-back owns it, with its
        // repeating one. (alarm is the timer that alarmEvery sets, and safe
        // here.)
        if (!EndRequest.exchange(true)) {
            ::alarm(1);
        }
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
    default:
        break;
    }
    const char wake = 0;
    [[maybe_unused]] const auto written = ::write(wakePipe[1], &wake, 1); // full pipe: already awake
    errno = savedErrno;
}

// The monotonic clock read as a signal handler may: steady_clock's now()
// is not promised to be async-signal-safe, clock_gettime is.
std::chrono::nanoseconds monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// All of the bytes to a screen that does not block, waiting for room at
// most until the time given; false when they are not all written by then.
bool writeBefore(std::string_view bytes, std::chrono::nanoseconds giveUpAt)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(emergencyScreen, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written == 0 || (errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        pollfd room{emergencyScreen, POLLOUT, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUpAt - monotonicNow());
        if (left.count() <= 0 || (::poll(&room, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)) {
            return false;
        }
    }
    return true;
}

// The give-back as the ordinary end writes it to a terminal that reads
// nothing: what it has yet to read is thrown away after the give-back's
// patience, and the give-back goes alone, with as much patience again. The
// screen is made not to block meanwhile; its file status is shared with
// whoever else uses the terminal, the shell among them, and comes back.
void writeGiveBack(std::string_view giveBack)
{
    const int flags = ::fcntl(emergencyScreen, F_GETFL);
    if (flags < 0 || ((flags & O_NONBLOCK) == 0 && ::fcntl(emergencyScreen, F_SETFL, flags | O_NONBLOCK) != 0)) {
        return; // no way to bound the wait: the screen goes without
    }
    if (!writeBefore(giveBack, monotonicNow() + GiveBackPatience) && ::tcgetpgrp(emergencyScreen) == ::getpgrp()
        && ::tcflush(emergencyScreen, TCOFLUSH) == 0) {
        writeBefore(giveBack, monotonicNow() + GiveBackPatience);
    }
    if ((flags & O_NONBLOCK) == 0) {
        ::fcntl(emergencyScreen, F_SETFL, flags);
    }
}

// Only async-signal-safe calls, and no allocation: the keyboard's modes
// first, as they need no write; then the give-back's bytes, made on the
// stack, with a bound on the wait. What fails here can be neither told nor
// mended: the process ends all the same. With SA_RESETHAND the signal's
// default action follows.
extern "C" void onFatalSignal(int signal)
{
    if (emergencyModesKnown) {
        ::tcsetattr(emergencyKeyboard, TCSANOW, &emergencyModes);
    }
    if (const int at = fatalGiveBackAt.load(); at >= 0) {
        writeGiveBack(VtEncoder::closing({at >> RowShift, at & ColumnMask}).view());
    }
    ::raise(signal);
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

    struct sigaction fatal {};
    fatal.sa_handler = onFatalSignal;
    fatal.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&fatal.sa_mask);
    for (std::size_t i = 0; i < FatalSignals.size(); ++i) {
        ::sigaction(FatalSignals[i], &fatal, &previousFatalActions[i]);
    }
    return true;
}

void uninstall()
{
    if (EndRequest) {
        // Only an end asked for sets alarms; none may come once SIGALRM's
        // own action is back.
        alarmEvery(std::chrono::milliseconds::zero());
    }
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) {
        ::sigaction(CaughtSignals[i], &previousActions[i], nullptr);
    }
    ::sigaction(SIGPIPE, &previousPipeAction, nullptr);
    for (std::size_t i = 0; i < FatalSignals.size(); ++i) {
        ::sigaction(FatalSignals[i], &previousFatalActions[i], nullptr);
    }
}

void noteFatalGiveBack(Position cursorAt) { fatalGiveBackAt = cursorAt.row << RowShift | cursorAt.column; }

void dropFatalGiveBack() { fatalGiveBackAt = -1; }

void alarmEvery(std::chrono::milliseconds period)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(period);
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(period - seconds);
    itimerval every{};
    every.it_value.tv_sec = static_cast<time_t>(seconds.count());
    every.it_value.tv_usec = static_cast<suseconds_t>(micro.count());
    every.it_interval = every.it_value;
    ::setitimer(ITIMER_REAL, &every, nullptr); // fails only for values out of range
}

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

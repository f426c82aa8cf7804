/*
 * Turns caught signals into flags that ordinary code collects later. The handler sets a flag and
 * then writes a byte to a pipe, which ends a poll on its read end. A waiter should drain the pipe
 * before it takes the flags: in the other order, a signal arriving in between would leave its flag
 * set with its wake-up byte gone.
 */
#include "console/signals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kalmentro::signals {

namespace {

// The state a signal handler may touch: lock-free flags and the pipe that wakes poll.
std::atomic<bool> BreakRequest{false};
std::atomic<bool> EndRequest{false};
std::atomic<bool> ResizeRequest{false};
// Opened by the first install and kept by uninstall, so a later install uses the same pipe.
std::array<int, 2> wakePipe{-1, -1};

constexpr std::array CaughtSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH};
// Same index as CaughtSignals; uninstall relies on that.
std::array<struct sigaction, CaughtSignals.size()> previousActions{};
struct sigaction previousPipeAction{};

// A handler waiting for a lock held by the code it interrupted would never return.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onSignal(int signal)
{
    // The write below may change errno while the interrupted code is still about to read it.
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
    default:
        break;
    }
    const char wake = 0;
    [[maybe_unused]] const auto written = ::write(wakePipe[1], &wake, 1); // full pipe: already awake
    errno = savedErrno;
}

// A blocking write end could hang the handler on a full pipe, and a blocking read end would hang
// drainWake once the pipe is empty.
void makeNonBlocking(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
}

} // namespace

void install()
{
    if (wakePipe[0] < 0 && ::pipe(wakePipe.data()) == 0) {
        makeNonBlocking(wakePipe[0]);
        makeNonBlocking(wakePipe[1]);
    }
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
}

void uninstall()
{
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) {
        ::sigaction(CaughtSignals[i], &previousActions[i], nullptr);
    }
    ::sigaction(SIGPIPE, &previousPipeAction, nullptr);
}

int wakeDescriptor() { return wakePipe[0]; }

void drainWake()
{
    // Several signals may have left a byte each; reading goes on until the empty pipe makes read
    // fail.
    std::array<char, 64> sink{};
    while (::read(wakePipe[0], sink.data(), sink.size()) > 0) {
    }
}

// Reading and clearing are one step, so a signal arriving meanwhile is not lost. An end request is
// never cleared here.
bool takeBreakRequest() { return BreakRequest.exchange(false); }
bool endRequested() { return EndRequest.load(); }
bool takeResize() { return ResizeRequest.exchange(false); }

} // namespace kalmentro::signals

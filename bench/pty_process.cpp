/*
 * Runs a program in a new pseudo-terminal and collects its output, exit status, I/O counts and, if
 * traced, its peak memory. The constructor forks a child that blocks on a pipe until start() lets
 * it exec. From then on the waits go through pump, which sleeps once and hands what has happened
 * to readOutput, takeExit or takeTraceStops. These set output_, lastOutput_, outputEnded_ and
 * ending_, which the waits test, so this state moves on only while a wait is running.
 */
#include "pty_process.h"

#include "replay_format.h"
#include "screen_watch.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace kalmentro::bench {

namespace {

using namespace std::chrono_literals;

constexpr auto Patience = 10s;
// No event tells of a change of terminal modes, nor of a traced child's stop:
// those are looked at this often. The programs write straight after switching
// to raw mode, which wakes the wait earlier.
constexpr auto LookAgain = 1ms;

// The /proc entry of a process lasts until it is reaped, so a child's files have to be read before
// that; afterwards the open fails and this throws.
std::string readProcFile(pid_t pid, std::string_view file)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/" + std::string(file);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    std::string text;
    std::array<char, 4096> buffer{};
    for (ssize_t count = 0; (count = ::read(descriptor, buffer.data(), buffer.size())) > 0;) {
        text.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return text;
}

// The number after "<field>:" in a /proc file of such lines.
std::uint64_t fieldOf(std::string_view text, std::string_view field)
{
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (line.starts_with(field) && line.substr(field.size()).starts_with(':')) {
            return std::stoull(std::string(line.substr(field.size() + 1)));
        }
        start = end + 1;
    }
    throw std::runtime_error(std::string(field).append(" is not in /proc"));
}

IoCounts ioOf(pid_t pid)
{
    const std::string text = readProcFile(pid, "io");
    return {fieldOf(text, "wchar"), fieldOf(text, "syscw")};
}

// An exit with 3 gives 3; an end by SIGTERM, signal 15, gives 143.
int statusCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// An event stop carries the event above the signal. With SIGTRAP as 5 and the exit event as 6,
// both sides are 0x605.
bool isExitStop(int status) { return status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)); }

[[noreturn]] void becomeChild(const Launch& launch, int release)
{
    // dup2 onto the same number would change nothing and leave a close-on-exec flag set, so that
    // case clears the flag itself. A real copy made by dup2 starts without it.
    if (launch.script == ScriptDescriptor) {
        ::fcntl(ScriptDescriptor, F_SETFD, 0);
    } else if (launch.script >= 0) {
        ::dup2(launch.script, ScriptDescriptor);
    }
    // Makes the later exec stop the child with SIGTRAP, the stop that start() waits for.
    if (launch.traced) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    }
    // Line feeds pass as they are, as the program's own raw mode has them:
    // what every program writes is then exactly what arrives.
    termios modes{};
    if (::tcgetattr(STDOUT_FILENO, &modes) == 0) {
        modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        ::tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
    }
    char go = 0;
    // When the parent closes the pipe without a release, the read returns 0 and the child exits
    // with 127, as it does when exec fails.
    if (::read(release, &go, 1) == 1) {
        ::execl(launch.path, launch.path, static_cast<char*>(nullptr));
    }
    ::_exit(127);
}

} // namespace

PtyProcess::PtyProcess(const Launch& launch, ScreenWatch* screen)
    : name_(launch.name), traced_(launch.traced), screen_(screen)
{
    std::array<int, 2> release{};
    if (::pipe2(release.data(), O_CLOEXEC) != 0) {
        fail("no pipe to hold the child");
    }
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        ::close(release[1]);
        becomeChild(launch, release[0]);
    }
    ::close(release[0]);
    release_ = release[1];
    if (pid_ < 0) {
        fail("no pseudo-terminal");
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    // A pidfd turns readable at the exit, so one poll covers output and exit. A traced child goes
    // without: takeTraceStops learns of its end from waitpid.
    if (!traced_) {
        exitDescriptor_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (exitDescriptor_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            fail("pidfd_open failed");
        }
    }
}

PtyProcess::~PtyProcess()
{
    if (!ending_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // A traced child may still report a stop on its way out; it is let go on until waitpid
        // delivers its end.
        while (::waitpid(pid_, &status, 0) == pid_ && WIFSTOPPED(status)) {
            ::ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
        }
    }
    for (const int descriptor : {release_, master_, exitDescriptor_}) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
}

void PtyProcess::fail(std::string_view what) const { throw std::runtime_error(name_ + ": " + std::string(what)); }

Clock::time_point PtyProcess::start()
{
    // Read before the write, so that waking the child and its exec belong to the measured time.
    const auto at = Clock::now();
    const char go = 1;
    if (::write(release_, &go, 1) != 1) {
        fail("cannot release the child");
    }
    ::close(release_);
    release_ = -1;
    if (traced_) {
        int status = 0;
        // If exec fails, the child exits instead of stopping and is reported here. The options
        // have to be set at this first stop for the later exit stop to occur.
        if (::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) {
            fail("did not start");
        }
        ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
        ::ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
    }
    return at;
}

void PtyProcess::type(std::string_view keys)
{
    while (!keys.empty()) {
        const ssize_t written = ::write(master_, keys.data(), keys.size());
        if (written > 0) {
            keys.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno == EAGAIN) {
            pollfd ready{master_, POLLOUT, 0};
            ::poll(&ready, 1, 100);
        } else if (errno != EINTR) {
            fail("cannot type");
        }
    }
}

void PtyProcess::pump(Clock::time_point until)
{
    // poll passes over negative descriptors. Without that, a terminal whose output has ended would
    // report its hangup each time and turn the waits into busy loops.
    std::array<pollfd, 2> watched{{{outputEnded_ ? -1 : master_, POLLIN, 0}, {-1, POLLIN, 0}}};
    if (!ending_) {
        watched[1].fd = exitDescriptor_;
    }
    auto wait = std::max(until - Clock::now(), Clock::duration::zero());
    if (traced_) {
        wait = std::min<Clock::duration>(wait, LookAgain);
    }
    // timespec wants whole seconds and the rest apart: 1.5 s becomes 1 and 500000000.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    const timespec timeout{seconds.count(), std::chrono::nanoseconds(wait - seconds).count()};
    if (::ppoll(watched.data(), watched.size(), &timeout, nullptr) < 0 && errno != EINTR) {
        fail("poll");
    }
    // Any event will do, not just POLLIN: after a hangup it is the read that finds the end.
    if (watched[0].revents != 0) {
        readOutput();
    }
    if (watched[1].revents != 0) {
        takeExit();
    }
    if (traced_ && !ending_) {
        takeTraceStops();
    }
}

void PtyProcess::readOutput()
{
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t count = ::read(master_, buffer.data(), buffer.size());
        if (count > 0) {
            const std::string_view bytes(buffer.data(), static_cast<std::size_t>(count));
            output_ += bytes;
            lastOutput_ = Clock::now();
            if (screen_ != nullptr) {
                screen_->feed(bytes);
            }
        } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        } else {
            outputEnded_ = true; // EIO: the child's side is closed and all of it read
            return;
        }
    }
}

void PtyProcess::takeExit()
{
    // peakKiB stays 0 here, since a zombie has no memory left to report.
    Ending ending;
    ending.at = Clock::now();
    siginfo_t info{};
    // The counts are read from the zombie, before it is reaped.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
        fail("waitid");
    }
    ending.io = ioOf(pid_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ending.status = statusCode(status);
    ending_ = ending;
}

void PtyProcess::takeTraceStops()
{
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == pid_) {
        if (!WIFSTOPPED(status)) {
            traceEnding_.at = Clock::now();
            traceEnding_.status = statusCode(status);
            ending_ = traceEnding_;
            return;
        }
        int passOn = 0;
        if (isExitStop(status)) {
            // Its memory is still there: the peak of the whole run.
            traceEnding_.peakKiB = fieldOf(readProcFile(pid_, "status"), "VmHWM");
            traceEnding_.io = ioOf(pid_);
        } else if (WSTOPSIG(status) != SIGTRAP) {
            // Other signals are handed on, such as the SIGTERM from end(), which would otherwise
            // never reach the child. The SIGTRAP of tracing itself is dropped.
            passOn = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_CONT, pid_, nullptr, passOn);
    }
}

void PtyProcess::waitUntil(std::string_view what, const std::function<bool()>& reached)
{
    waitUntil(what, reached, Patience);
}

void PtyProcess::waitUntil(std::string_view what, const std::function<bool()>& reached, Clock::duration lookAgain)
{
    const auto deadline = Clock::now() + Patience;
    // The condition is tested first, so one that already holds returns without a pump. An exit
    // alone does not end the wait: output may still be unread, and it can yet fulfil the
    // condition.
    while (!reached()) {
        if (ending_ && outputEnded_) {
            fail("ended (status " + std::to_string(ending_->status) + ") before " + std::string(what));
        }
        if (Clock::now() >= deadline) {
            fail("no " + std::string(what) + " within " + std::to_string(Patience.count()) + " s");
        }
        // A short lookAgain is for conditions that no descriptor announces; otherwise the pump
        // sleeps until an event or the deadline.
        pump(std::min(deadline, Clock::now() + lookAgain));
    }
}

void PtyProcess::waitForRawMode()
{
    const auto raw = [this] {
        termios modes{};
        return ::tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) == 0;
    };
    waitUntil("raw mode", raw, LookAgain);
}

void PtyProcess::readFor(std::chrono::nanoseconds span)
{
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
        pump(until);
    }
}

void PtyProcess::readUntilQuiet(std::chrono::nanoseconds quiet)
{
    const auto deadline = Clock::now() + Patience;
    // Silence counts from this call, not from older output. With a quiet of 20 ms and output 5 ms
    // into the wait, it ends at 25 ms.
    lastOutput_ = Clock::now();
    while (Clock::now() < lastOutput_ + quiet) {
        if (Clock::now() >= deadline) {
            fail("did not fall quiet");
        }
        pump(lastOutput_ + quiet);
    }
}

const Ending& PtyProcess::waitForExit()
{
    waitUntil("exit", [this] { return ending_.has_value(); });
    waitUntil("the end of its output", [this] { return outputEnded_; });
    return *ending_;
}

const Ending& PtyProcess::end()
{
    // Once ending_ is set the child has been reaped, and its number may belong to another process.
    if (!ending_) {
        ::kill(pid_, SIGTERM);
    }
    return waitForExit();
}

std::chrono::nanoseconds PtyProcess::cpuTime() const
{
    // The first field is the time spent on a processor, in nanoseconds.
    return std::chrono::nanoseconds(std::stoll(readProcFile(pid_, "schedstat")));
}

// Works until the child is reaped; after that its final counts are in ending_.
IoCounts PtyProcess::io() const { return ioOf(pid_); }

} // namespace kalmentro::bench

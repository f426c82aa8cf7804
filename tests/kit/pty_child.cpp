/*
 * Runs a command as a child on a new pseudo-terminal, types to it, reads its output and notes how
 * it ended. The constructor forks, and the child waits on a release pipe until start() lets it
 * exec. After that pump() is the heart: it waits once for output or the exit, then calls
 * readOutput(), which fills output_ and the emulator, and takeExit() or takeTraceStops(), which
 * set ending_. waitUntil() and the waits built on it loop over pump(), so the child does not block
 * on a full terminal while they wait. A child held at its exit is followed by ptrace, any other by
 * a pidfd.
 */
#include "kit/pty_child.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>

namespace kalmentro::kit {

namespace {

using namespace std::chrono_literals;

// No event tells of a change of terminal modes, nor of a stop: those are
// looked at this often.
constexpr std::chrono::milliseconds LookOften{1};

std::optional<std::string> readProcFile(pid_t pid, std::string_view file)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/" + std::string(file);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, 4096> buffer{};
    // Files in /proc do not tell their length beforehand, so this reads until nothing more comes.
    // A failed read ends the loop as well and leaves the text got so far.
    for (ssize_t count = 0; (count = ::read(descriptor, buffer.data(), buffer.size())) > 0;) {
        text.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return text;
}

// The number after "<field>:" in a /proc file of such lines.
std::optional<std::uint64_t> fieldOf(std::string_view text, std::string_view field)
{
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        // The colon must follow at once, so a longer name that begins with the field does not
        // match. In "rchar: 10\nwchar: 25", looking for "wchar", the first line ends at 9, the
        // next starts at 10 and gives 25. stoull skips the blanks before the number and stops at a
        // unit after it.
        if (line.starts_with(field) && line.substr(field.size()).starts_with(':')) {
            return std::stoull(std::string(line.substr(field.size() + 1)));
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<IoCounts> ioOf(pid_t pid)
{
    const std::optional<std::string> text = readProcFile(pid, "io");
    if (!text) {
        return std::nullopt;
    }
    const auto bytes = fieldOf(*text, "wchar");
    const auto calls = fieldOf(*text, "syscw");
    // Both counts or none: a half-filled IoCounts would read as a real zero.
    if (!bytes || !calls) {
        return std::nullopt;
    }
    return IoCounts{*bytes, *calls};
}

// A child killed by SIGKILL, signal 9, gives 137, as a shell reports it.
int statusCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// A ptrace event stop carries the event's number in the bits above the stop signal. Shifting by 8
// drops the low "stopped" byte and leaves both, so an ordinary SIGTRAP stop does not match.
bool isExitStop(int status) { return status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)); }

void closeOnExec(int descriptor) { ::fcntl(descriptor, F_SETFD, FD_CLOEXEC); }

// NAME=VALUE strings: the inherited environment with the command's changes.
std::vector<std::string> environmentFor(const Command& command)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const std::string name(variable.substr(0, variable.find('=')));
        // Every variable the command names is left out here, whether it is to be set or removed.
        // The loop below adds back only those with a value, so no name appears twice through a
        // change.
        if (!command.environment.contains(name)) {
            variables.emplace_back(variable);
        }
    }
    for (const auto& [name, value] : command.environment) {
        if (value) {
            variables.push_back(name + "=" + *value);
        }
    }
    return variables;
}

// The pointers lead into the strings themselves: the words must outlive the result and stay
// unchanged while it is used. The null at the end is where exec stops reading.
std::vector<char*> pointersTo(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, after fork: only calls that are safe there.
[[noreturn]] void becomeChild(int terminal, const PtyOptions& options, int release, int input, char** arguments,
                              char** environment)
{
    // Makes the child leader of a new session with this as its controlling terminal, and puts the
    // terminal on descriptors 0, 1 and 2. It has to come before the keyboard is replaced, or it
    // would overwrite that choice.
    if (::login_tty(terminal) != 0) {
        ::_exit(127);
    }
    if (options.nonBlocking) {
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    }
    // Only standard input changes; output and errors still go to the terminal. The copy dup2 makes
    // has no close-on-exec flag, so it survives the exec although the original does not.
    if (options.keyboard == Keyboard::Pipe) {
        ::dup2(input, STDIN_FILENO);
    } else if (options.keyboard == Keyboard::Null) {
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(null, STDIN_FILENO);
    }
    for (const PtyOptions::Inherited& inherited : options.inherited) {
        // dup2 onto the same number does nothing and would leave a close-on-exec flag in place, so
        // here the flag is cleared directly.
        if (inherited.descriptor == inherited.as) {
            ::fcntl(inherited.as, F_SETFD, 0);
        } else {
            ::dup2(inherited.descriptor, inherited.as);
        }
    }
    // From here on a successful exec stops the child with SIGTRAP, and start() waits for that
    // stop.
    if (options.heldAtExit) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    }
    char go = 0;
    // Blocks until start() writes its byte. If the other end is closed without one, read returns 0
    // and the child exits with 127 instead of running the command.
    if (::read(release, &go, 1) == 1) {
        ::execvpe(arguments[0], arguments, environment);
    }
    ::_exit(127);
}

} // namespace

std::vector<std::string> kalmentroCommandLine()
{
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("KALMENTRO_TEST_WRAPPER")) {
        std::istringstream in(wrapper);
        // Split at white space alone, with no regard to quotes: "valgrind -q" puts two words
        // before the binary.
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
    }
    words.emplace_back(KALMENTRO_BINARY);
    return words;
}

// The emulator is an xterm.
Command kalmentroCommand() { return {kalmentroCommandLine(), {{"TERM", "xterm"}}}; }

PtyChild::PtyChild(const Command& command, const PtyOptions& options)
    : options_(options), emulator_(Emulator::Theme::Dark, options.rows, options.columns)
{
    // Checked before anything is opened, since the child executes arguments[0] without looking.
    if (command.arguments.empty()) {
        throw std::invalid_argument("a command needs a program");
    }
    std::array<int, 2> release{-1, -1};
    std::array<int, 2> input{-1, -1};
    if (::pipe2(release.data(), O_CLOEXEC) != 0
        || (options.keyboard == Keyboard::Pipe && ::pipe2(input.data(), O_CLOEXEC) != 0)) {
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    }
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    int terminal = -1;
    // The size is given at creation, so the child finds it right from its first look and needs no
    // resize.
    if (::openpty(&master_, &terminal, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty: " + std::string(std::strerror(errno)));
    }
    // Another child started meanwhile must not hold this terminal open.
    closeOnExec(master_);
    closeOnExec(terminal);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Done before the modes are saved in before_, so restoreModes() keeps the raw output.
    if (options.rawOutput) {
        termios modes{};
        ::tcgetattr(terminal, &modes);
        modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        ::tcsetattr(terminal, TCSANOW, &modes);
    }
    ::tcgetattr(master_, &before_);

    // All strings and pointer lists are built before the fork: allocating memory in the child
    // could hang if another thread held the allocator's lock at that moment.
    std::vector<std::string> words = command.arguments;
    std::vector<std::string> variables = environmentFor(command);
    std::vector<char*> arguments = pointersTo(words);
    std::vector<char*> environment = pointersTo(variables);
    // Each side then closes the ends it does not use. While this process kept the terminal's own
    // side open, reading the master would never end with EIO, and outputEnded_ would stay false.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(master_);
        ::close(release[1]);
        becomeChild(terminal, options_, release[0], input[0], arguments.data(), environment.data());
    }
    ::close(terminal);
    ::close(release[0]);
    release_ = release[1];
    if (input[0] >= 0) {
        ::close(input[0]);
        pipe_ = input[1];
    }
    if (pid_ < 0) {
        // Saved before the loop: without a pipe keyboard pipe_ is -1, and closing that would
        // replace errno with EBADF.
        const int error = errno;
        for (const int descriptor : {master_, release_, pipe_}) {
            ::close(descriptor);
        }
        throw std::runtime_error("fork: " + std::string(std::strerror(error)));
    }
    if (!options_.heldAtExit) {
        // A pidfd becomes readable when the process exits, so pump() can wait for it and the
        // output in one poll. For a traced child it stays -1, which poll ignores, and waitpid
        // tells of the exit instead.
        exitDescriptor_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (exitDescriptor_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            ending_ = Ending{};
            throw std::runtime_error("pidfd_open: " + std::string(std::strerror(errno)));
        }
    }
    if (!options_.held) {
        start();
    }
}

PtyChild::~PtyChild()
{
    // Once ending_ is set the child has been reaped and its number may belong to another process,
    // so nothing may be killed by it any more.
    if (!ending_) {
        ::kill(-pid_, SIGKILL); // it leads a session and a process group of its own
        ::kill(pid_, SIGKILL);
        int status = 0;
        // A traced child can still report a stop on its way out and stays there until continued,
        // so a single wait might not be enough to reap it.
        while (::waitpid(pid_, &status, 0) == pid_ && WIFSTOPPED(status)) {
            ::ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
        }
    }
    for (const int descriptor : {release_, master_, exitDescriptor_, pipe_}) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
}

Clock::time_point PtyChild::start()
{
    // Taken before the release byte is written, so a span measured from here includes the whole
    // exec. When the child has been released already, the call only returns the present time.
    const auto at = Clock::now();
    if (release_ < 0) {
        return at;
    }
    const char go = 1;
    const bool released = ::write(release_, &go, 1) == 1;
    ::close(release_);
    // Keeps a second start() from writing again and the destructor from closing the descriptor
    // twice.
    release_ = -1;
    if (!released) {
        throw std::runtime_error("cannot release the child");
    }
    if (options_.heldAtExit) {
        int status = 0;
        // This is the stop at exec. Only a stopped child takes the options below: a further stop
        // at its exit, and its death if this process ends first. Then it is let go.
        if (::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) {
            throw std::runtime_error("the traced child did not start");
        }
        ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
        ::ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
    }
    return at;
}

bool PtyChild::type(std::string_view bytes)
{
    // With a pipe keyboard the child does not read the terminal, so the bytes have to go into the
    // pipe.
    const int to = pipe_ >= 0 ? pipe_ : master_;
    if (to < 0) {
        return false;
    }
    const auto deadline = Clock::now() + Patience;
    while (!bytes.empty()) {
        const ssize_t written = ::write(to, bytes.data(), bytes.size());
        if (written > 0) {
            // A write may take only part: if 3 of 10 bytes go, the next round offers the other 7.
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            // The child reads no more until its own output is taken.
            if (Clock::now() >= deadline || finished()) {
                return false;
            }
            pollfd writable{to, POLLOUT, 0};
            ::poll(&writable, 1, 0);
            // No room yet: pumping takes the child's output, which lets it get back to reading its
            // input. With room, the loop writes again at once.
            if (writable.revents == 0) {
                pump(Clock::now() + LookOften);
            }
        } else if (written < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

void PtyChild::endInput()
{
    // The child reads the end of its input once the last writing end is closed; its own copy went
    // at the exec. type() writes to the terminal afterwards.
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
}

void PtyChild::pump(Clock::time_point until)
{
    // poll skips a negative descriptor and reports nothing for it. A side that has ended is
    // switched off this way; otherwise its lasting hang-up would wake each call at once.
    std::array<pollfd, 2> watched{{{outputEnded_ ? -1 : master_, POLLIN, 0}, {-1, POLLIN, 0}}};
    if (!ending_) {
        watched[1].fd = exitDescriptor_;
    }
    // A time already past gives zero: the call then only looks at what is there.
    auto wait = std::max(until - Clock::now(), Clock::duration::zero());
    if (options_.heldAtExit && !ending_) {
        wait = std::min<Clock::duration>(wait, LookOften); // a trace stop wakes no poll
    }
    // A wait of 1.5 s becomes 1 second and 500,000,000 nanoseconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    // time_t and the nanoseconds' long are 32 bits wide on some machines; a
    // wait here is never that long.
    const timespec timeout{.tv_sec = static_cast<time_t>(seconds.count()),
                           .tv_nsec = static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
    // A signal that interrupts the wait is no failure: nothing is marked ready, and the callers'
    // loops come back.
    if (::ppoll(watched.data(), watched.size(), &timeout, nullptr) < 0 && errno != EINTR) {
        throw std::runtime_error("poll: " + std::string(std::strerror(errno)));
    }
    // Any flag counts, not just POLLIN: a hang-up must reach readOutput() too, where the read
    // meets EIO and sets outputEnded_.
    if (watched[0].revents != 0) {
        readOutput();
    }
    if (watched[1].revents != 0) {
        takeExit();
    }
    if (options_.heldAtExit && !ending_) {
        takeTraceStops();
    }
}

void PtyChild::readOutput()
{
    std::array<char, 65536> buffer{};
    for (;;) {
        // Reads on until the master has no more for now, so one call may take several buffers.
        const ssize_t count = ::read(master_, buffer.data(), buffer.size());
        if (count > 0) {
            const std::string_view bytes(buffer.data(), static_cast<std::size_t>(count));
            output_ += bytes;
            lastOutput_ = Clock::now();
            if (options_.watchScreen) {
                emulator_.feed(bytes);
                const std::string replies = emulator_.takeReplies();
                // Written to the master, the replies reach the child as if typed. Without
                // watchScreen the emulator gets no output and there is nothing to answer.
                if (options_.answerQueries && !replies.empty()) {
                    [[maybe_unused]] const auto sent = ::write(master_, replies.data(), replies.size());
                }
            }
        } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        } else {
            outputEnded_ = true; // EIO: every descriptor of the other side is closed, all of it read
            return;
        }
    }
}

void PtyChild::takeExit()
{
    Ending ending;
    ending.at = Clock::now();
    siginfo_t info{};
    // The counts are read from the zombie, before it is reaped.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0) {
        ending.io = ioOf(pid_);
    }
    int status = 0;
    // If the status cannot be had it stays -1, but ending_ is set all the same, so that no wait
    // goes on for a child that is gone.
    if (::waitpid(pid_, &status, 0) == pid_) {
        ending.status = statusCode(status);
    }
    ending_ = ending;
}

void PtyChild::takeTraceStops()
{
    int status = 0;
    // Handles each stop that is waiting and returns when there is none, without blocking.
    while (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Not a stop, so the child is gone and this call has reaped it. Its memory can no longer
        // be read; the peak and the counts come from the exit stop before.
        if (!WIFSTOPPED(status)) {
            traceEnding_.at = Clock::now();
            traceEnding_.status = statusCode(status);
            ending_ = traceEnding_;
            return;
        }
        // The signal given to the child as it continues; 0 means none. The SIGTRAP of the tracing
        // itself is dropped here, while a real signal such as SIGWINCH is passed on, or the child
        // would never get it.
        int passOn = 0;
        if (isExitStop(status)) {
            // Its memory is still there: the peak of the whole run.
            if (const auto text = readProcFile(pid_, "status")) {
                traceEnding_.peakKiB = fieldOf(*text, "VmHWM").value_or(0);
            }
            traceEnding_.io = ioOf(pid_);
        } else if (WSTOPSIG(status) != SIGTRAP) {
            passOn = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_CONT, pid_, nullptr, passOn);
    }
}

bool PtyChild::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                         std::chrono::milliseconds lookAgain)
{
    const auto deadline = Clock::now() + limit;
    // The condition comes before both limits: one that holds already succeeds even with a limit of
    // zero, and output that came with the last pump is still looked at after the child has
    // finished.
    while (!condition()) {
        if (finished() || Clock::now() >= deadline) {
            return false;
        }
        pump(std::min(deadline, Clock::now() + lookAgain));
    }
    return true;
}

bool PtyChild::waitForText(std::string_view text, std::chrono::milliseconds limit)
{
    // Searches the emulator's text and not output_, so it needs watchScreen. Text that has since
    // been overwritten on the screen is not found.
    return waitUntil([&] { return emulator_.text().find(text) != std::string::npos; }, limit);
}

bool PtyChild::waitForRawMode(std::chrono::milliseconds limit)
{
    // Canonical mode being off is taken as raw mode. No event announces the change, hence the
    // shorter interval; after hangUp() there is no master to ask.
    return waitUntil([this] { return master_ >= 0 && (modesNow().c_lflag & ICANON) == 0; }, limit, LookOften);
}

std::optional<int> PtyChild::waitForExit(std::chrono::milliseconds limit)
{
    waitUntil([this] { return finished(); }, limit);
    // Taken from ending_, not from the wait's result: if another process still holds the terminal
    // open after the child's exit, the wait runs to its limit but the status is returned.
    return ending_ ? std::optional<int>(ending_->status) : std::nullopt;
}

std::optional<int> PtyChild::waitForExitUnread(std::chrono::milliseconds limit)
{
    // Polls the pidfd alone, because pump() would take the output that is meant to stay unread.
    pollfd exit{ending_ ? -1 : exitDescriptor_, POLLIN, 0};
    if (::poll(&exit, 1, static_cast<int>(limit.count())) > 0) {
        takeExit();
    }
    return ending_ ? std::optional<int>(ending_->status) : std::nullopt;
}

bool PtyChild::waitForStop(std::chrono::milliseconds limit)
{
    return waitUntil(
        [this] {
            // Zeroed because with WNOHANG waitid also returns 0 when nothing has happened; si_pid
            // is then 0 and the comparison below fails.
            siginfo_t info{};
            // WNOWAIT: an exit must stay there for takeExit.
            return !ending_ && ::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0
                && info.si_pid == pid_ && info.si_code == CLD_STOPPED;
        },
        limit, LookOften);
}

void PtyChild::readFor(std::chrono::nanoseconds span)
{
    const auto until = Clock::now() + span;
    // pump() returns at the first output, so it is called again for the rest of the span. When
    // nothing is left to watch it just sleeps until the end.
    while (Clock::now() < until) {
        pump(until);
    }
}

bool PtyChild::readUntilQuiet(std::chrono::nanoseconds quiet, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    // Starts the quiet span now, whatever came earlier. Each output pushes its end on: with 50 ms
    // of quiet and output after 30 ms, the wait ends after 80 ms at the earliest.
    lastOutput_ = Clock::now();
    while (Clock::now() < lastOutput_ + quiet) {
        if (Clock::now() >= deadline) {
            return false;
        }
        pump(std::min<Clock::time_point>(deadline, lastOutput_ + quiet));
    }
    return true;
}

void PtyChild::signal(int number) const { ::kill(pid_, number); }

void PtyChild::resize(int columns, int rows)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // The emulator takes rows first, unlike this method. The call after it makes the kernel send
    // SIGWINCH to the terminal's foreground group.
    emulator_.resize(rows, columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyChild::hangUp()
{
    ::close(master_);
    // No more output can be read, so it counts as ended; otherwise finished() would stay false and
    // the waits would run to their limits.
    master_ = -1;
    outputEnded_ = true;
}

void PtyChild::fillOutputQueue() const { kit::fillOutputQueue(master_); }

namespace {

// On the program's side of the terminal, where its output is stopped.
void flowOnPeer(int master, int action)
{
    // Opens the program's side straight from the master, with no path needed. O_NOCTTY keeps it
    // from becoming this process's controlling terminal.
    const int peer = ::ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (peer < 0 || ::tcflow(peer, action) != 0) {
        throw std::runtime_error("tcflow: " + std::string(std::strerror(errno)));
    }
    ::close(peer);
}

} // namespace

bool PtyChild::waitUntilTypedIsRead(std::chrono::milliseconds limit) const
{
    const int peer = ::ioctl(master_, TIOCGPTPEER, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (peer < 0) {
        throw std::runtime_error("TIOCGPTPEER: " + std::string(std::strerror(errno)));
    }
    // FIONREAD on the program's side counts the bytes it has yet to read. The wait leaves the
    // output alone, so a program blocked on writing does not get on by it.
    const bool read = waitWithoutReading(
        [&] {
            int unread = 0;
            return ::ioctl(peer, FIONREAD, &unread) == 0 && unread == 0;
        },
        limit);
    ::close(peer);
    return read;
}

void PtyChild::stopOutput(OutputStop how) const
{
    if (how == OutputStop::Tcflow) {
        flowOnPeer(master_, TCOOFF);
        return;
    }
    termios modes = modesNow();
    // Without IXON the Ctrl+S would reach the program as a key and stop nothing. The flag stays on
    // after resumeOutput(); restoreModes() puts the earlier modes back.
    modes.c_iflag |= IXON;
    ::tcsetattr(master_, TCSANOW, &modes);
    ::write(master_, "\x13", 1);
}

void PtyChild::resumeOutput(OutputStop how) const
{
    // Must be the way the output was stopped: Ctrl+Q does not lift a stop made by tcflow.
    if (how == OutputStop::Tcflow) {
        flowOnPeer(master_, TCOON);
    } else {
        ::write(master_, "\x11", 1);
    }
}

termios PtyChild::modesNow() const
{
    termios modes{};
    ::tcgetattr(master_, &modes);
    return modes;
}

pid_t PtyChild::foregroundGroup() const { return ::tcgetpgrp(master_); }

void PtyChild::restoreModes() const { ::tcsetattr(master_, TCSANOW, &before_); }

std::chrono::nanoseconds PtyChild::cpuTime() const
{
    // The first field is the time spent on a processor, in nanoseconds.
    const std::optional<std::string> text = readProcFile(pid_, "schedstat");
    if (!text) {
        throw std::runtime_error("cannot read /proc/" + std::to_string(pid_) + "/schedstat");
    }
    // stoll ends at the first blank: "1500000 200 3" gives 1.5 ms.
    return std::chrono::nanoseconds(std::stoll(*text));
}

IoCounts PtyChild::io() const
{
    const std::optional<IoCounts> counts = ioOf(pid_);
    if (!counts) {
        throw std::runtime_error("cannot read /proc/" + std::to_string(pid_) + "/io");
    }
    return *counts;
}

bool sameModes(const termios& a, const termios& b)
{
    // Compared field by field, since a memcmp of the whole structure would take in padding too.
    // The line speeds are not looked at separately.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
        && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::optional<ProcessState> processState(pid_t pid)
{
    // "pid (name) state parent ...": the name may hold anything but ends at the last ')'.
    const std::optional<std::string> text = readProcFile(pid, "stat");
    const std::size_t nameEnd = text ? text->rfind(')') : std::string::npos;
    if (nameEnd == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(text->substr(nameEnd + 1));
    ProcessState state{};
    // For "7 (a b) S 1 ..." the rest is " S 1 ...": the state is 'S' and the parent 1. Reading a
    // char skips the blank before it.
    fields >> state.state >> state.parent;
    return fields ? std::optional{state} : std::nullopt;
}

std::optional<pid_t> firstChildOf(pid_t pid)
{
    // The kernel lists children by thread; this is the main thread's list, so a child started by
    // another thread is not in it. An unreadable or empty list gives nothing.
    const std::optional<std::string> text = readProcFile(pid, "task/" + std::to_string(pid) + "/children");
    std::istringstream children(text.value_or(""));
    pid_t child = -1;
    return children >> child ? std::optional{child} : std::nullopt;
}

void fillOutputQueue(int master)
{
    // Non-blocking, or the last write below would wait for a reader that never comes.
    const int peer = ::ioctl(master, TIOCGPTPEER, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (peer < 0) {
        throw std::runtime_error("TIOCGPTPEER: " + std::string(std::strerror(errno)));
    }
    // Until it takes no more, even once what it holds has moved on to the
    // reader's side of the line discipline.
    const std::array<char, 4096> nothing{};
    // Ends only when there has been no room for 20 ms. The inner loop writes until the terminal
    // refuses, then poll waits in case some bytes move on and make room again.
    for (pollfd room{peer, POLLOUT, 0}; room.revents = 0, ::poll(&room, 1, 20) > 0;) {
        while (::write(peer, nothing.data(), nothing.size()) > 0) {}
    }
    ::close(peer);
}

bool isWriting(pid_t pid)
{
    // The number of the call it is in first, or "running".
    std::istringstream call(readProcFile(pid, "syscall").value_or(""));
    long number = -1;
    // "running" is no number, so reading it fails and the answer is false, as it is for a process
    // that is gone. Only write itself counts, not calls such as writev.
    return call >> number && number == SYS_write;
}

bool waitWithoutReading(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        // Looked at only after the condition has failed, so a condition that holds wins even when
        // the time is up.
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::string shellCommandLine(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        line += line.empty() ? "'" : " '";
        for (const char c : word) {
            // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
            // escaped quote and opens it again: it's becomes 'it'\''s'. An empty word still gives
            // '' and is not lost.
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        line += '\'';
    }
    return line;
}

} // namespace kalmentro::kit

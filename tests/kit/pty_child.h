#pragma once

#include "kit/emulator.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace kalmentro::kit {

using Clock = std::chrono::steady_clock;

// Generous, for runs under the sanitizers and valgrind.
inline constexpr std::chrono::milliseconds Patience{20'000};

// A command line and what it changes in the environment it inherits.
struct Command {
    std::vector<std::string> arguments; // the program first, looked up on PATH
    // Set for the child, or removed where there is no value.
    std::map<std::string, std::optional<std::string>> environment;
};

// The built program: the words of KALMENTRO_TEST_WRAPPER (such as valgrind),
// if it is set, then the binary.
std::vector<std::string> kalmentroCommandLine();
// That command line for the emulator the child's output is read through:
// TERM=xterm, whatever the tests run in.
Command kalmentroCommand();

// Where the child's standard input comes from: the terminal, a pipe the
// test writes into, or /dev/null.
enum class Keyboard { Terminal, Pipe, Null };

struct PtyOptions {
    int columns = ScreenColumns;
    int rows = ScreenRows;
    Keyboard keyboard = Keyboard::Terminal;
    // Held before exec until start(): the time from exec on can be taken.
    bool held = false;
    // Traced, and held at its exit where its peak memory can still be read.
    bool heldAtExit = false;
    // The terminal adds no CR before a LF, as the program's own raw mode has
    // it: what any program writes is exactly what arrives.
    bool rawOutput = false;
    // The terminal's descriptors do not block, as some parents leave them.
    bool nonBlocking = false;
    // The output fed into the emulator, and the emulator's replies to queries
    // sent back as typed.
    bool watchScreen = true;
    bool answerQueries = true;
    // Descriptors of this process handed to the child under other numbers.
    struct Inherited {
        int descriptor;
        int as;
    };
    std::vector<Inherited> inherited{};
};

// The kernel's counts for a process, from /proc/<pid>/io.
struct IoCounts {
    std::uint64_t bytesWritten = 0;
    std::uint64_t writeCalls = 0;
};

struct Ending {
    int status = -1;            // the exit status, or 128 + the signal
    Clock::time_point at;       // when the exit was seen
    std::optional<IoCounts> io; // over its whole life, where /proc could tell
    std::uint64_t peakKiB = 0;  // a child held at its exit: its peak resident memory
};

// A command in a new pseudo-terminal, its screen read through libvterm. The
// master is non-blocking and read until EIO, so that everything the child
// wrote is seen; its exit comes from a pidfd. Every wait has a limit and
// returns early once the child has exited and all its output is read.
class PtyChild {
public:
    explicit PtyChild(const Command& command, const PtyOptions& options = {});
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;
    ~PtyChild(); // a child still there is killed, with its process group

    // Lets a held child exec; returns when.
    Clock::time_point start();

    // Typed at the keyboard, or written into the pipe; false if it could not be.
    bool type(std::string_view bytes);
    void endInput(); // closes the pipe

    // Pumps the output until the condition holds or the time is up; no fixed
    // sleeps. The condition is looked at whenever output comes, and at least
    // every lookAgain.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = Patience,
                   std::chrono::milliseconds lookAgain = std::chrono::milliseconds(10));
    bool waitForText(std::string_view text, std::chrono::milliseconds limit = Patience);
    // Until the program has switched the terminal to raw mode: keys typed
    // before that would be edited by the line discipline.
    bool waitForRawMode(std::chrono::milliseconds limit = Patience);
    // Until the program has read every byte typed so far.
    [[nodiscard]] bool waitUntilTypedIsRead(std::chrono::milliseconds limit = Patience) const;
    // The exit status (128 + the signal for a death by signal) once the child
    // has exited and its output is all read, or nothing if not in time.
    std::optional<int> waitForExit(std::chrono::milliseconds limit = Patience);
    // The same, with the output left unread: a terminal that has stopped
    // reading. The exit is seen once the child has gone, read or not.
    std::optional<int> waitForExitUnread(std::chrono::milliseconds limit);
    bool waitForStop(std::chrono::milliseconds limit = Patience);
    void readFor(std::chrono::nanoseconds span);
    // Until no output has come for the quiet span.
    bool readUntilQuiet(std::chrono::nanoseconds quiet, std::chrono::milliseconds limit = Patience);

    void signal(int number) const;
    void resize(int columns, int rows);
    void hangUp(); // closes the terminal's other side
    // Fills what the terminal holds for its reader as far as the kernel
    // takes it, with bytes the emulator ignores (NUL): a terminal that has
    // stopped reading. The program's next write waits until the test reads.
    void fillOutputQueue() const;
    // Stops the terminal's output, or resumes it: what the program writes
    // meanwhile waits.
    enum class OutputStop {
        Tcflow,  // tcflow(TCOOFF), as another program may
        StopKey, // the terminal's own stop (the Linux console's Scroll Lock): IXON turned on, then Ctrl+S
    };
    void stopOutput(OutputStop how) const;
    void resumeOutput(OutputStop how) const;

    [[nodiscard]] const Emulator& screen() const { return emulator_; }
    [[nodiscard]] Emulator& screen() { return emulator_; }
    [[nodiscard]] const std::string& output() const { return output_; }
    [[nodiscard]] const termios& modesBefore() const { return before_; }
    [[nodiscard]] termios modesNow() const;
    void restoreModes() const; // back to the modes found at the start
    [[nodiscard]] bool exited() const { return ending_.has_value(); }
    [[nodiscard]] const std::optional<Ending>& ending() const { return ending_; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    // The process group the terminal's keys go to, such as a shell's job.
    [[nodiscard]] pid_t foregroundGroup() const;

    // Of the running child, from /proc; these throw std::runtime_error if it cannot be read.
    [[nodiscard]] std::chrono::nanoseconds cpuTime() const;
    [[nodiscard]] IoCounts io() const;

private:
    // Waits for output or the exit, at most until the time given, once.
    void pump(Clock::time_point until);
    void readOutput();
    void takeExit();
    void takeTraceStops();
    [[nodiscard]] bool finished() const { return ending_.has_value() && outputEnded_; }

    PtyOptions options_;
    Emulator emulator_;
    pid_t pid_ = -1;
    int master_ = -1;
    int exitDescriptor_ = -1;
    int release_ = -1;
    int pipe_ = -1;
    bool outputEnded_ = false;
    std::string output_;
    Clock::time_point lastOutput_;
    termios before_{};
    std::optional<Ending> ending_;
    Ending traceEnding_; // what was read at the exit stop
};

bool sameModes(const termios& a, const termios& b);

// Any process's state and parent, from /proc; nothing once it has gone.
struct ProcessState {
    char state; // 'T' when stopped
    pid_t parent;
};
std::optional<ProcessState> processState(pid_t pid);
std::optional<pid_t> firstChildOf(pid_t pid);
// What PtyChild::fillOutputQueue does, for a pseudo-terminal's master.
void fillOutputQueue(int master);

// Whether the process is inside a write call: on a terminal that has
// stopped reading, blocked there.
bool isWriting(pid_t pid);

// Waits, with nothing read from any terminal, until the condition holds;
// false if it does not within the limit.
bool waitWithoutReading(const std::function<bool()>& condition, std::chrono::milliseconds limit = Patience);

// Words for a shell's command line, each quoted.
std::string shellCommandLine(const std::vector<std::string>& words);

} // namespace kalmentro::kit

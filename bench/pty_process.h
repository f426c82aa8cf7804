#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kalmentro::bench {

using Clock = std::chrono::steady_clock;

class ScreenWatch;

struct Launch {
    std::string_view name; // for messages
    const char* path;
    int script = -1;     // handed to the child as the replay baseline's script
    bool traced = false; // held at its exit, where its peak memory can still be read
};

// The kernel's counts for a process, from /proc/<pid>/io.
struct IoCounts {
    std::uint64_t bytesWritten = 0;
    std::uint64_t writeCalls = 0;
};

struct Ending {
    int status = -1;          // the exit status, or 128 + the signal
    Clock::time_point at;     // when the exit was seen
    IoCounts io;              // over its whole life
    std::uint64_t peakKiB{0}; // a traced child's peak resident memory
};

// A program in a new 80x25 pseudo-terminal. The child is held until start(),
// so that the time from exec on can be taken. Every wait has a deadline and
// fails with a message naming the program and what it waited for.
class PtyProcess {
public:
    explicit PtyProcess(const Launch& launch, ScreenWatch* screen = nullptr);
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;
    ~PtyProcess(); // a child still there is killed

    Clock::time_point start();

    void type(std::string_view keys);

    // Keys written before the program has switched the terminal to raw mode
    // would be edited by the line discipline first.
    void waitForRawMode();
    void waitUntil(std::string_view what, const std::function<bool()>& reached);
    void readFor(std::chrono::nanoseconds span);
    void readUntilQuiet(std::chrono::nanoseconds quiet);
    const Ending& waitForExit();
    const Ending& end(); // SIGTERM, then waits for the exit

    [[nodiscard]] const std::string& output() const { return output_; }
    [[nodiscard]] std::chrono::nanoseconds cpuTime() const;
    [[nodiscard]] IoCounts io() const;

private:
    // Waits for output or the child, at most until the time given, once.
    void pump(Clock::time_point until);
    void readOutput();
    void takeExit();
    void takeTraceStops();
    void waitUntil(std::string_view what, const std::function<bool()>& reached, Clock::duration lookAgain);
    [[noreturn]] void fail(std::string_view what) const;

    std::string name_;
    bool traced_;
    ScreenWatch* screen_;
    pid_t pid_ = -1;
    int master_ = -1;
    int exitDescriptor_ = -1;
    int release_ = -1;
    bool outputEnded_ = false;
    std::string output_;
    Clock::time_point lastOutput_;
    std::optional<Ending> ending_;
    Ending traceEnding_; // what was read at the exit stop
};

} // namespace kalmentro::bench

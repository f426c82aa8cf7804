#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace kalmentro {

struct WindowSize {
    int columns;
    int rows;
};

// What a wait for input brought.
struct Input {
    enum class Kind {
        Byte,     // one byte of keyboard input
        TimedOut, // nothing within the time given
        Signal,   // a signal arrived: look at the requests
        Ended,    // input is at its end (a pipe or file ran out)
        HungUp,   // the terminal has gone away
    };
    Kind kind;
    char byte = 0;
};

// The operating system's side of the console: the only place that touches
// the terminal. The real one is PosixTerminal; tests use MemoryTerminal.
class Terminal {
public:
    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    virtual ~Terminal() = default;

    // Raw keyboard without echo, signals caught. Undone by giveBack.
    virtual void takeOver() = 0;
    virtual void giveBack() = 0;

    // Writes all of the bytes; false when the terminal cannot take them.
    virtual bool write(std::string_view bytes) = 0;

    // Waits for one byte, at most for the time given (forever without one).
    // Reads no further ahead than that byte.
    virtual Input read(std::optional<std::chrono::milliseconds> timeout) = 0;

    // Waits until a signal arrives or the terminal hangs up, reading nothing.
    virtual Input waitForSignal() = 0;

    // Throws away the keys that wait in the terminal's input queue.
    virtual void discardInput() = 0;

    [[nodiscard]] virtual WindowSize windowSize() = 0;

    // The requests that signals raise; each take... reads and clears its flag.
    virtual bool takeBreakRequest() = 0; // the break key, SIGINT, SIGQUIT
    virtual bool endRequested() = 0;     // SIGTERM, SIGHUP
    virtual bool takeResize() = 0;       // SIGWINCH
    virtual bool takeSuspend() = 0;      // SIGTSTP from another process
    virtual bool takeContinue() = 0;     // SIGCONT

    // Gives the keyboard back, stops the process until it is continued, and
    // takes the keyboard again.
    virtual void stop() = 0;
    // Takes the keyboard again after the process was stopped and continued
    // by someone else, who may have changed its modes meanwhile.
    virtual void retake() = 0;
};

} // namespace kalmentro

#pragma once

#include "support/emulator.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <termios.h>

namespace kalmentro::testing {

// The built program in a pseudo-terminal, its screen read through libvterm.
// Its standard input is the terminal, or a pipe, or /dev/null.
// KALMENTRO_TEST_WRAPPER, if set, is a command run in front of it, such as valgrind.
class PtySession {
public:
    enum class Keyboard { Terminal, Pipe, Null };

    explicit PtySession(int columns = ScreenColumns, int rows = ScreenRows, Keyboard keyboard = Keyboard::Terminal);
    explicit PtySession(Keyboard keyboard) : PtySession(ScreenColumns, ScreenRows, keyboard) {}
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    ~PtySession();

    // Typed at the keyboard, or written into the pipe.
    void type(std::string_view bytes);
    void endInput(); // closes the pipe

    // Pumps the program's output into the emulator until the condition holds
    // or the time is up; no fixed sleeps.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool waitForText(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Until the program has switched the terminal to raw mode: keys typed
    // before that would be edited by the line discipline.
    bool waitForRawMode();
    // The exit status, or nothing if the program did not exit in time.
    // The exit status (128 + the signal for a death by signal), or nothing
    // if the program did not exit in time.
    std::optional<int> waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool waitForStop(std::chrono::milliseconds limit = std::chrono::seconds(20));

    void signal(int number) const;
    void resize(int columns, int rows);
    void hangUp(); // closes the terminal's other side

    [[nodiscard]] const Emulator& screen() const { return emulator_; }
    [[nodiscard]] Emulator& screen() { return emulator_; }
    [[nodiscard]] const termios& modesBefore() const { return before_; }
    [[nodiscard]] termios modesNow() const;
    void restoreModes() const; // back to the modes found at the start
    [[nodiscard]] bool exited() const { return status_.has_value(); }
    [[nodiscard]] pid_t pid() const { return pid_; }

private:
    void pump(std::chrono::milliseconds wait);
    void reap();

    Emulator emulator_;
    int master_ = -1;
    int pipe_ = -1;
    pid_t pid_ = -1;
    termios before_{};
    std::optional<int> status_;
};

bool sameModes(const termios& a, const termios& b);

} // namespace kalmentro::testing

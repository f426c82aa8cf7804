/*
 * Switches standard input between the modes it was found with and raw modes, and waits on input
 * and the signal wake descriptor together, so a caught signal ends a wait with no key typed.
 */
#pragma once

#include "console/terminal.h"

#include <termios.h>
#include <unistd.h>

namespace kalmentro {

// The real terminal: standard input and output of the process.
class PosixTerminal final : public Terminal {
public:
    PosixTerminal() = default;
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;
    ~PosixTerminal() override;

    void takeOver() override;
    void giveBack() override;
    bool write(std::string_view bytes) override;
    Input read(std::optional<std::chrono::milliseconds> timeout) override;
    Input waitForSignal() override;
    void discardInput() override;
    [[nodiscard]] WindowSize windowSize() override;
    bool takeBreakRequest() override;
    bool endRequested() override;
    bool takeResize() override;
    bool takeSuspend() override;
    bool takeContinue() override;
    void stop() override;
    void retake() override;

private:
    static constexpr int In = STDIN_FILENO;
    static constexpr int Out = STDOUT_FILENO;

    // Cleared by giveBack, so the destructor does nothing after an explicit giveBack.
    bool taken_ = false;
    bool inputIsTerminal_ = false;
    // Read by takeOver before raw_ is derived from it; giveBack and stop set it again.
    termios found_{};
    termios raw_{};
};

} // namespace kalmentro

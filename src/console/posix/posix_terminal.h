#pragma once

#include "console/terminal.h"
#include "console/vt/key_decoder.h"
#include "console/vt/vt_encoder.h"

#include <termios.h>
#include <unistd.h>

namespace kalmentro {

// The real terminal on POSIX: standard input and output of the process.
// Termios, the signals and job control are its own business; the console
// sees only events and the screen model.
class PosixTerminal final : public Terminal {
public:
    PosixTerminal() = default;
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;
    ~PosixTerminal() override;

    void open(const Screen& model) override;
    void close() override;
    Event next(std::optional<Deadline> deadline) override;
    Event check() override;
    void discardInput() override;
    [[nodiscard]] WindowSize windowSize() override;
    void show(const ScreenChange& change) override;
    void redraw() override;
    void showMessage(std::string_view text) override;
    bool flush() override;

private:
    static constexpr int In = STDIN_FILENO;
    static constexpr int Out = STDOUT_FILENO;

    std::optional<Event> signalEvent();
    std::optional<Event> waitAndRead(std::optional<Deadline> deadline);
    void suspend();
    void giveScreenBack();
    void takeModes();
    void restoreModes();

    const Screen* model_ = nullptr; // set while the terminal is taken
    bool screenTaken_ = false;
    VtEncoder encoder_;
    KeyDecoder decoder_;
    bool inputIsTerminal_ = false;
    termios found_{};
    termios raw_{};
};

} // namespace kalmentro

#pragma once

#include "console/terminal.h"
#include "console/undo_steps.h"
#include "console/vt/escape_wait.h"
#include "console/vt/key_decoder.h"
#include "console/vt/vt_encoder.h"

#include <optional>
#include <termios.h>
#include <unistd.h>

namespace kalmentro {

// A real terminal on POSIX: the keyboard read from one descriptor, the
// screen written to another, standard input and output unless told.
// Termios, the signals and job control are its own business; the console
// sees only events and the screen model.
class PosixTerminal final : public Terminal {
public:
    explicit PosixTerminal(int keyboard = STDIN_FILENO, int screen = STDOUT_FILENO) : in_(keyboard), out_(screen) {}
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;
    ~PosixTerminal() override;

    void open(const Screen& model) override;
    void close() override;
    Event next() override;
    std::optional<Event> check() override;
    void discardInput() override;
    [[nodiscard]] WindowSize windowSize() override;
    void show(const ScreenChange& change) override;
    void redraw() override;
    void showMessage(std::string_view text) override;
    bool flush() override;

private:
    std::optional<Event> signalEvent();
    std::optional<Event> waitAndRead();
    void suspend();
    void noteWindowSize();
    void takeScreen();
    void giveScreenBack();
    [[nodiscard]] Position givenBackAt() const;
    void takeModes();
    bool setRawModes();
    void restoreModes();
    void uninstallSignals();
    bool write(std::string_view bytes);
    void take(char byte);
    bool endAsked();
    [[nodiscard]] bool endOrBreakTaken() const; // without looking at the keyboard

    int in_;
    int out_;
    const Screen* model_ = nullptr;
    bool lost_ = false; // the terminal could not be taken: the run ends as lost
    bool screenTaken_ = false;
    bool closing_ = false;    // the last give-back
    bool breakAsked_ = false; // the break key read, or SIGINT or SIGQUIT taken, not yet told
    // While a message is shown in place of the model, where the give-back
    // leaves the cursor: below it.
    std::optional<Position> belowMessage_;
    VtEncoder encoder_;
    KeyDecoder decoder_;
    EscapeWait escapeWait_;
    bool inputIsTerminal_ = false;
    termios found_{};
    termios raw_{};
    std::size_t keptWhileStopped_ = 0;     // the undo steps older than the modes taken
    UndoSteps<PosixTerminal> undo_{*this}; // last: undone while everything else is still there
};

} // namespace kalmentro

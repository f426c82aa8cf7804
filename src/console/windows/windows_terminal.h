#pragma once

#include "console/terminal.h"
#include "console/vt/escape_wait.h"
#include "console/vt/key_decoder.h"
#include "console/vt/vt_encoder.h"
#include "console/windows/windows_byte_reader.h"
#include "console/windows/windows_cells.h"
#include "console/windows/windows_control.h"
#include "console/windows/windows_keys.h"

namespace kalmentro {

// The Windows console: key records and control events in, cells and
// attributes out, at the top-left 80x25 of the visible window. Standard
// input that is not a console is read as bytes, and standard output that is
// not a console gets the same bytes as an xterm, as on POSIX. Where the
// console's window would close with the program, a run that came to its end
// leaves its last screen up until a key is pressed.
class WindowsTerminal final : public Terminal {
public:
    WindowsTerminal() = default;
    WindowsTerminal(const WindowsTerminal&) = delete;
    WindowsTerminal& operator=(const WindowsTerminal&) = delete;
    ~WindowsTerminal() override;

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
    struct Origin {
        short column = 0; // of the console's screen buffer, from 0
        short row = 0;
    };

    std::optional<Event> noted(std::optional<Event> event);
    std::optional<Event> waitAndRead();
    std::optional<Event> lookAround();
    std::optional<Event> readRecord();
    std::optional<Event> takeByte(WindowsByteReader::Result result);
    std::optional<Key> takeKey();
    void waitForAKeyBeforeTheWindowCloses();

    void takeScreen();
    void giveScreenBack();
    bool flushCells();
    bool flushCursor();
    bool flushBytes();

    const Screen* model_ = nullptr; // set while the terminal is taken
    bool screenTaken_ = false;
    control::FoundConsole found_{};
    void* in_ = nullptr;
    void* out_ = nullptr;
    bool inputIsConsole_ = false;
    bool outputIsConsole_ = false;
    bool modeTaken_ = false;
    std::optional<WindowsByteReader> bytes_; // input that is not a console
    std::optional<Event::Kind> endedBy_;     // the event that ends the run early
    WindowSize knownSize_{};                 // the window's size as last drawn or told

    KeyPresses pending_; // from the last key record
    KeyDecoder decoder_; // input that is not a console
    EscapeWait escapeWait_;
    VtEncoder encoder_; // output that is not a console
    CellUpdates cells_; // output to the console
    Origin origin_;
    std::optional<Position> cursorAt_;
    std::optional<bool> cursorShown_;
    bool messageFailed_ = false;
};

} // namespace kalmentro

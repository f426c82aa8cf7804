#pragma once

#include "console/terminal.h"
#include "console/vt/escape_wait.h"
#include "console/vt/key_decoder.h"
#include "console/vt/vt_encoder.h"

#include <array>
#include <cstddef>
#include <optional>

namespace kalmentro {

// The terminal of the web page: xterm.js, through the page's script. Typed
// bytes come from its onData, kept by the page from the moment it loads;
// the break key comes apart from them, as a signal does on POSIX. Bytes out
// are the xterm encoder's. The wait for the next event is a wait on a
// promise, which the page resolves on a key, the break key or a timer.
class WebTerminal final : public Terminal {
public:
    WebTerminal() = default;
    WebTerminal(const WebTerminal&) = delete;
    WebTerminal& operator=(const WebTerminal&) = delete;
    ~WebTerminal() override;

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
    std::optional<Event> waitAndRead();
    bool feedOneByte();

    const Screen* model_ = nullptr; // set while the terminal is taken
    PageVtEncoder encoder_;
    KeyDecoder decoder_;
    EscapeWait escapeWait_;
    // Typed bytes taken from the page and not yet decoded.
    std::array<char, 4096> typed_{};
    std::size_t typedBegin_ = 0;
    std::size_t typedEnd_ = 0;
};

} // namespace kalmentro

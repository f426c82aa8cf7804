#pragma once

#include "console/key_decoder.h"
#include "console/terminal.h"
#include "console/vt_encoder.h"

#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace kalmentro::testing {

// A terminal in memory: a script of typed bytes and other events, and every
// byte the xterm encoder makes of the screen changes, kept. Typed bytes go
// through the same key decoder as on a real terminal. A script that runs out
// reads as the end of input.
class MemoryTerminal final : public Terminal {
public:
    explicit MemoryTerminal(WindowSize size = {80, 25}, TerminalCapabilities capabilities = {})
        : encoder_(capabilities), size_(size)
    {
    }

    // The script, in the order the events arrive.
    void type(std::string_view bytes);
    void pause(); // a gap longer than the Esc timeout
    void pressBreak() { arrive(Event::Kind::Break); }
    void resizeTo(WindowSize size);
    void arrive(Event::Kind kind); // Terminate, Continued, Lost, ...
    // The break key pressed while the program is busy printing.
    void raiseBreakNow() { breakNow_ = true; }

    // Called with the bytes of every flush, as they are written.
    std::function<void(std::string_view)> onWrite;
    // Called with each typed byte just before the program reads it.
    std::function<void(char)> beforeRead;

    [[nodiscard]] const std::string& written() const { return written_; }
    [[nodiscard]] bool isTaken() const { return model_ != nullptr; }
    [[nodiscard]] bool inputDiscarded() const { return inputDiscarded_; }
    [[nodiscard]] std::size_t bytesLeft() const;

    void open(const Screen& model) override { model_ = &model; }
    void close() override;
    Event next(std::optional<Deadline> deadline) override;
    Event check() override;
    void discardInput() override;
    [[nodiscard]] WindowSize windowSize() override { return size_; }
    void show(const ScreenChange& change) override;
    void redraw() override;
    void showMessage(std::string_view text) override { encoder_.message(text); }
    bool flush() override;

private:
    struct Scripted {
        enum class Kind { Byte, Pause, Event } kind;
        char byte = 0;
        Event::Kind event = Event::Kind::TimedOut;
        WindowSize size{};
    };

    std::deque<Scripted> script_;
    const Screen* model_ = nullptr;
    bool screenTaken_ = false;
    VtEncoder encoder_;
    KeyDecoder decoder_;
    std::string written_;
    WindowSize size_;
    bool breakNow_ = false;
    bool inputDiscarded_ = false;
};

} // namespace kalmentro::testing

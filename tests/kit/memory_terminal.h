#pragma once

#include "console/terminal.h"
#include "console/vt/key_decoder.h"
#include "console/vt/vt_encoder.h"

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kalmentro::kit {

// What a program did on its terminal, in order: each write call with its
// bytes, and each byte it read.
struct Recording {
    struct Step {
        enum class Kind { Write, Read };
        Kind kind;
        std::string bytes; // a Read holds the one byte read
    };
    std::vector<Step> steps;

    [[nodiscard]] std::size_t writeCalls() const;
    [[nodiscard]] std::size_t reads() const;
    [[nodiscard]] std::string written() const;
    [[nodiscard]] std::string writtenBeforeFirstRead() const;
};

// A terminal in memory: a script of typed bytes and other events, and every
// byte the xterm encoder makes of the screen changes, kept. Typed bytes go
// through the same key decoder as on a real terminal. A script that runs out
// reads as the end of input.
class MemoryTerminal final : public Terminal {
public:
    explicit MemoryTerminal(WindowSize size = {ScreenColumns, ScreenRows}, Blanks blanks = Blanks::Painted)
        : size_(size)
    {
        if (blanks == Blanks::Erased) {
            encoder_.emplace<PageVtEncoder>();
        }
    }

    // The script, in the order the events arrive while the program waits for keys.
    void type(std::string_view bytes);
    void pause(); // a gap longer than the Esc timeout
    void pressBreak() { arrive(Event::Kind::Break); }
    void resizeTo(WindowSize size);
    void arrive(Event::Kind kind); // Terminate, Continued, Lost, InputEnded, ...

    // Events that have come already, as a signal comes while the program is
    // busy: the next check point sees them, ahead of any typed key.
    void arriveNow(Event::Kind kind);
    void resizeNow(WindowSize size); // the window has its new size at once
    void raiseBreakNow() { arriveNow(Event::Kind::Break); }

    // Called with the bytes of every flush, as they are written.
    std::function<void(std::string_view)> onWrite;
    // Called with each typed byte just before the program reads it.
    std::function<void(char)> beforeRead;

    [[nodiscard]] const std::string& written() const { return written_; }
    // Every write call and every byte read, as a real terminal would have had them.
    [[nodiscard]] const Recording& recording() const { return recording_; }
    [[nodiscard]] bool isTaken() const { return model_ != nullptr; }
    [[nodiscard]] bool inputDiscarded() const { return inputDiscarded_; }
    // Whether the program has been told that the input ended.
    [[nodiscard]] bool inputEnded() const { return inputEnded_; }
    [[nodiscard]] std::size_t bytesLeft() const;
    // Whether what was written shows the model: it has been cleared or drawn
    // whole since the screen was taken and since the last message.
    [[nodiscard]] bool showsModel() const { return showsModel_; }
    // How many times the console has cleared the screen.
    [[nodiscard]] int clears() const { return clears_; }

    void open(const Screen& model) override { model_ = &model; }
    void close() override;
    Event next() override;
    std::optional<Event> check() override;
    void discardInput() override;
    [[nodiscard]] WindowSize windowSize() override { return size_; }
    void show(const ScreenChange& change) override;
    void redraw() override;
    void showMessage(std::string_view text) override;
    bool flush() override;

private:
    struct Scripted {
        enum class Kind { Byte, Pause, Event } kind;
        char byte = 0;
        Event::Kind event = Event::Kind::Key; // for an Event only
        WindowSize size{};
    };

    Event take(const Scripted& event);
    std::optional<Event> readScript();

    std::deque<Scripted> script_;
    std::deque<Scripted> arrived_; // events only, taken before the script
    const Screen* model_ = nullptr;
    bool screenTaken_ = false;
    bool showsModel_ = false;
    int clears_ = 0;
    std::variant<VtEncoder, PageVtEncoder> encoder_; // as on POSIX, or as in the page
    KeyDecoder decoder_;
    std::string written_;
    Recording recording_;
    WindowSize size_;
    bool inputDiscarded_ = false;
    bool inputEnded_ = false;
};

} // namespace kalmentro::kit

#pragma once

#include "console/terminal.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace kalmentro::testing {

// A terminal in memory: scripted keyboard input, every written byte kept.
// Input that runs out reads as the end of input.
class MemoryTerminal final : public Terminal {
public:
    explicit MemoryTerminal(WindowSize size = {80, 25}) : size_(size) {}

    // The script, in the order the events arrive.
    void type(std::string_view bytes);
    void pause(); // a gap longer than the Esc timeout
    void pressBreak();
    void resizeTo(WindowSize size);
    // The break key pressed while the program is busy printing.
    void raiseBreakNow() { breakRequest_ = true; }

    // Called with the bytes of every write, as they are written.
    std::function<void(std::string_view)> onWrite;
    // Called with each typed byte just before the program reads it.
    std::function<void(char)> beforeRead;

    [[nodiscard]] const std::string& written() const { return written_; }
    [[nodiscard]] bool isTaken() const { return taken_; }
    [[nodiscard]] bool inputDiscarded() const { return inputDiscarded_; }
    [[nodiscard]] std::size_t bytesLeft() const;

    void takeOver() override { taken_ = true; }
    void giveBack() override { taken_ = false; }
    bool write(std::string_view bytes) override;
    Input read(std::optional<std::chrono::milliseconds> timeout) override;
    Input waitForSignal() override;
    void discardInput() override;
    [[nodiscard]] WindowSize windowSize() override { return size_; }
    bool takeBreakRequest() override { return std::exchange(breakRequest_, false); }
    bool endRequested() override { return false; }
    bool takeResize() override { return std::exchange(resized_, false); }
    bool takeSuspend() override { return false; }
    bool takeContinue() override { return false; }
    void stop() override {}
    void retake() override {}

private:
    struct Event {
        enum class Kind { Byte, Pause, Break, Resize } kind;
        char byte = 0;
        WindowSize size{};
    };
    bool raise(const Event& event);

    std::deque<Event> input_;
    std::string written_;
    WindowSize size_;
    bool taken_ = false;
    bool breakRequest_ = false;
    bool resized_ = false;
    bool inputDiscarded_ = false;
};

} // namespace kalmentro::testing

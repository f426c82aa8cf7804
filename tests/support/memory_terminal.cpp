#include "support/memory_terminal.h"

#include <algorithm>

namespace kalmentro::testing {

void MemoryTerminal::type(std::string_view bytes)
{
    for (const char byte : bytes) {
        input_.push_back({Event::Kind::Byte, byte});
    }
}

void MemoryTerminal::pause() { input_.push_back({Event::Kind::Pause}); }
void MemoryTerminal::pressBreak() { input_.push_back({Event::Kind::Break}); }
void MemoryTerminal::resizeTo(WindowSize size) { input_.push_back({Event::Kind::Resize, 0, size}); }

std::size_t MemoryTerminal::bytesLeft() const
{
    return static_cast<std::size_t>(std::count_if(input_.begin(), input_.end(),
                                                  [](const Event& event) { return event.kind == Event::Kind::Byte; }));
}

bool MemoryTerminal::write(std::string_view bytes)
{
    if (bytes.empty()) {
        return true;
    }
    written_ += bytes;
    if (onWrite) {
        onWrite(bytes);
    }
    return true;
}

bool MemoryTerminal::raise(const Event& event)
{
    if (event.kind == Event::Kind::Break) {
        breakRequest_ = true;
        return true;
    }
    if (event.kind == Event::Kind::Resize) {
        size_ = event.size;
        resized_ = true;
        return true;
    }
    return false;
}

Input MemoryTerminal::read(std::optional<std::chrono::milliseconds> timeout)
{
    while (!input_.empty()) {
        const Event event = input_.front();
        input_.pop_front();
        if (event.kind == Event::Kind::Byte) {
            if (beforeRead) {
                beforeRead(event.byte);
            }
            return {Input::Kind::Byte, event.byte};
        }
        if (raise(event)) {
            return {Input::Kind::Signal};
        }
        if (timeout) {
            return {Input::Kind::TimedOut};
        }
    }
    return {Input::Kind::Ended};
}

Input MemoryTerminal::waitForSignal()
{
    // Typed keys stay where they are; only the next signal is taken.
    const auto signal = std::find_if(input_.begin(), input_.end(), [](const Event& event) {
        return event.kind == Event::Kind::Break || event.kind == Event::Kind::Resize;
    });
    if (signal == input_.end()) {
        return {Input::Kind::HungUp}; // nothing would ever come
    }
    const Event event = *signal;
    input_.erase(signal);
    raise(event);
    return {Input::Kind::Signal};
}

void MemoryTerminal::discardInput()
{
    inputDiscarded_ = true;
    input_.clear();
}

} // namespace kalmentro::testing

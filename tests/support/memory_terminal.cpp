/*
 * Stands in for a terminal, with a queue of scripted bytes, pauses and events as input and a
 * string as output. next() works through the queue and passes bytes to the key decoder. show() and
 * redraw() have the encoder turn the model into bytes, which flush() hands on; both need model_ to
 * be set, and close() clears it.
 */
#include "support/memory_terminal.h"

#include <algorithm>

namespace kalmentro::testing {

void MemoryTerminal::type(std::string_view bytes)
{
    for (const char byte : bytes) {
        script_.push_back({Scripted::Kind::Byte, byte});
    }
}

void MemoryTerminal::pause() { script_.push_back({Scripted::Kind::Pause}); }

void MemoryTerminal::resizeTo(WindowSize size) { script_.push_back({Scripted::Kind::Event, 0, Event::Kind::Resized, size}); }

void MemoryTerminal::arrive(Event::Kind kind) { script_.push_back({Scripted::Kind::Event, 0, kind}); }

std::size_t MemoryTerminal::bytesLeft() const
{
    return static_cast<std::size_t>(std::count_if(script_.begin(), script_.end(),
                                                  [](const Scripted& item) { return item.kind == Scripted::Kind::Byte; }));
}

void MemoryTerminal::close()
{
    if (model_ == nullptr) {
        return;
    }
    // The closing bytes go out only if the screen was taken, and before the model they are made
    // from is dropped.
    if (screenTaken_) {
        encoder_.close(*model_);
        flush();
        screenTaken_ = false;
    }
    model_ = nullptr;
}

// Reports a pending break once. TimedOut here tells next() that nothing is waiting.
Event MemoryTerminal::check()
{
    if (breakNow_) {
        breakNow_ = false;
        return {Event::Kind::Break};
    }
    return {Event::Kind::TimedOut};
}

Event MemoryTerminal::next(std::optional<Deadline> deadline)
{
    for (;;) {
        if (const Event event = check(); event.kind != Event::Kind::TimedOut) {
            return event;
        }
        if (auto key = decoder_.take()) {
            return {Event::Kind::Key, *key};
        }
        if (script_.empty()) {
            // An unfinished key is settled by a time-out first, and the loop goes round to collect
            // it before the input counts as ended.
            if (!decoder_.incomplete()) {
                return {Event::Kind::InputEnded};
            }
            decoder_.timeOut();
            continue;
        }
        const Scripted item = script_.front();
        script_.pop_front();
        switch (item.kind) {
        case Scripted::Kind::Byte:
            if (beforeRead) {
                beforeRead(item.byte);
            }
            decoder_.feed(item.byte);
            break;
        case Scripted::Kind::Pause:
            // A pause that settles an unfinished key is not reported as a time-out; with neither
            // such a key nor a deadline it is skipped.
            if (decoder_.incomplete()) {
                decoder_.timeOut();
            } else if (deadline) {
                return {Event::Kind::TimedOut};
            }
            break;
        case Scripted::Kind::Event:
            if (item.event == Event::Kind::Resized) {
                // Stored before the event is returned, so the new size is in place when the caller
                // reacts.
                size_ = item.size;
            }
            return {item.event};
        }
    }
}

void MemoryTerminal::discardInput()
{
    inputDiscarded_ = true;
    decoder_.clear();
    script_.clear();
}

void MemoryTerminal::show(const ScreenChange& change)
{
    encoder_.show(*model_, change);
    // Once set it stays set through later changes of other kinds, because close() depends on it.
    screenTaken_ = screenTaken_ || change.kind == ScreenChange::Kind::Taken;
}

void MemoryTerminal::redraw()
{
    encoder_.redraw(*model_);
    screenTaken_ = true;
}

bool MemoryTerminal::flush()
{
    const std::string& bytes = encoder_.bytes();
    if (!bytes.empty()) {
        written_ += bytes;
        if (onWrite) {
            onWrite(bytes);
        }
    }
    // The local name refers to the encoder's own buffer, so it is cleared only after its last use.
    encoder_.clearBytes();
    return true;
}

} // namespace kalmentro::testing

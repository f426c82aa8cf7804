/*
 * Replays a prepared script of typed bytes, pauses and events to a program in place of a terminal,
 * and keeps what the program writes back. next() gives nextEvent three sources: events that have
 * arrived already, keys the decoder holds, and the next script item, which readScript() feeds to
 * the decoder or turns into an event. On the way out, show(), redraw() and showMessage() only fill
 * the encoder; flush() moves its bytes on, so nothing counts as written before it. open() must
 * come before show() and redraw(), which use the model it stores.
 */
#include "kit/memory_terminal.h"

#include "console/vt/next_event.h"

#include <algorithm>

namespace kalmentro::kit {

namespace {

bool isWrite(const Recording::Step& step) { return step.kind == Recording::Step::Kind::Write; }

} // namespace

std::size_t Recording::writeCalls() const
{
    return static_cast<std::size_t>(std::count_if(steps.begin(), steps.end(), isWrite));
}

std::size_t Recording::reads() const { return steps.size() - writeCalls(); }

std::string Recording::written() const
{
    std::string bytes;
    for (const Step& step : steps) {
        if (isWrite(step)) {
            bytes += step.bytes;
        }
    }
    return bytes;
}

std::string Recording::writtenBeforeFirstRead() const
{
    std::string bytes;
    // Steps Write "a", Read, Write "b" give "a" here and "ab" from written(); with no read at all
    // the two agree.
    for (auto step = steps.begin(); step != steps.end() && isWrite(*step); ++step) {
        bytes += step->bytes;
    }
    return bytes;
}

void MemoryTerminal::type(std::string_view bytes)
{
    for (const char byte : bytes) {
        script_.push_back({Scripted::Kind::Byte, byte});
    }
}

void MemoryTerminal::pause() { script_.push_back({Scripted::Kind::Pause}); }

void MemoryTerminal::resizeTo(WindowSize size)
{
    // The new size waits in the item: windowSize() tells the old one until take() gets there.
    script_.push_back({Scripted::Kind::Event, 0, Event::Kind::Resized, size});
}

void MemoryTerminal::arrive(Event::Kind kind) { script_.push_back({Scripted::Kind::Event, 0, kind}); }

void MemoryTerminal::arriveNow(Event::Kind kind) { arrived_.push_back({Scripted::Kind::Event, 0, kind, size_}); }

void MemoryTerminal::resizeNow(WindowSize size)
{
    // Set first, because arriveNow() copies size_ into the event and take() copies it back.
    size_ = size;
    arriveNow(Event::Kind::Resized);
}

std::size_t MemoryTerminal::bytesLeft() const
{
    return static_cast<std::size_t>(std::count_if(
        script_.begin(), script_.end(), [](const Scripted& item) { return item.kind == Scripted::Kind::Byte; }));
}

void MemoryTerminal::close()
{
    if (model_ == nullptr) {
        return;
    }
    if (screenTaken_) {
        // The closing bytes depend on the model's position, so they are made and flushed while
        // model_ is still set.
        std::visit([this](auto& encoder) { encoder.close(model_->position()); }, encoder_);
        flush();
        screenTaken_ = false;
    }
    showsModel_ = false;
    model_ = nullptr;
}

Event MemoryTerminal::take(const Scripted& event)
{
    if (event.event == Event::Kind::Resized) {
        size_ = event.size;
    }
    inputEnded_ = inputEnded_ || event.event == Event::Kind::InputEnded;
    return {event.event};
}

std::optional<Event> MemoryTerminal::check()
{
    if (arrived_.empty()) {
        return std::nullopt;
    }
    const Scripted event = arrived_.front();
    arrived_.pop_front();
    return take(event);
}

Event MemoryTerminal::next()
{
    return nextEvent([this] { return check(); }, [this] { return decoder_.take(); }, [this] { return readScript(); });
}

// The next item of the script, as a real terminal's wait would bring it.
std::optional<Event> MemoryTerminal::readScript()
{
    if (script_.empty()) {
        std::optional<Event> ended = endOfInput(decoder_);
        // endOfInput may give nothing; the flag then keeps its value and the program has not been
        // told yet.
        inputEnded_ = inputEnded_ || ended.has_value();
        return ended;
    }
    const Scripted item = script_.front();
    script_.pop_front();
    switch (item.kind) {
    case Scripted::Kind::Byte:
        // The byte has left the script by now but is not in the recording yet, which a hook
        // looking at either will notice.
        if (beforeRead) {
            beforeRead(item.byte);
        }
        recording_.steps.push_back({Recording::Step::Kind::Read, std::string(1, item.byte)});
        decoder_.feed(item.byte);
        return std::nullopt;
    case Scripted::Kind::Pause:
        // A pause matters only inside an unfinished sequence, such as a lone Esc; elsewhere it
        // passes without effect.
        if (decoder_.incomplete()) {
            decoder_.timeOut();
        }
        return std::nullopt;
    case Scripted::Kind::Event:
        return take(item);
    }
    return std::nullopt;
}

void MemoryTerminal::discardInput()
{
    inputDiscarded_ = true;
    decoder_.clear();
    // Scripted events go with the typed bytes; those in arrived_ stay.
    script_.clear();
}

void MemoryTerminal::show(const ScreenChange& change)
{
    std::visit([&](auto& encoder) { encoder.show(*model_, change); }, encoder_);
    if (change.kind == ScreenChange::Kind::Taken) {
        screenTaken_ = true;
        showsModel_ = false; // the screen holds what was there before
    } else if (change.kind == ScreenChange::Kind::Cleared) {
        showsModel_ = true;
        ++clears_;
    }
}

void MemoryTerminal::redraw()
{
    std::visit([this](auto& encoder) { encoder.redraw(*model_); }, encoder_);
    // A redraw counts as taking the screen, so close() writes its closing bytes after it too.
    screenTaken_ = true;
    showsModel_ = true;
}

void MemoryTerminal::showMessage(std::string_view text)
{
    std::visit([text](auto& encoder) { encoder.message(text); }, encoder_);
    showsModel_ = false;
}

bool MemoryTerminal::flush()
{
    // A reference into the encoder: it must be used up before clearBytes() below.
    const std::string& bytes =
        std::visit([](const auto& encoder) -> const std::string& { return encoder.bytes(); }, encoder_);
    // An empty flush leaves no step, so writeCalls() counts only flushes that had bytes.
    if (!bytes.empty()) {
        written_ += bytes;
        recording_.steps.push_back({Recording::Step::Kind::Write, bytes});
        if (onWrite) {
            onWrite(bytes);
        }
    }
    std::visit([](auto& encoder) { encoder.clearBytes(); }, encoder_);
    return true;
}

} // namespace kalmentro::kit

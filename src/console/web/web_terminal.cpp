#include "console/web/web_terminal.h"

#include "console/vt/next_event.h"

#include <emscripten.h>

// The page's side, in its script: Module.link (page/link.js).
EM_ASYNC_JS(int, kalmentroWait, (int milliseconds), { return await Module.link.wait(milliseconds); });
EM_JS(int, kalmentroTakeBytes, (char* into, int room), {
    const bytes = Module.link.takeBytes(room);
    HEAPU8.set(bytes, into);
    return bytes.length;
});
EM_JS(int, kalmentroTakeBreak, (), { return Module.link.takeBreak() ? 1 : 0; });
EM_JS(void, kalmentroDiscardInput, (), { Module.link.discardInput(); });
EM_JS(void, kalmentroWrite, (const char* bytes, int length),
      { Module.link.write(HEAPU8.slice(bytes, bytes + length)); });
EM_JS(void, kalmentroEnded, (), { Module.link.ended(); });
// The page's clock, in milliseconds: the standard library's steady clock
// would bring its error paths into what Asyncify has to instrument.
EM_JS(int, kalmentroNow, (), { return performance.now() | 0; });

namespace kalmentro {

WebTerminal::~WebTerminal() { close(); }

void WebTerminal::open(const Screen& model) { model_ = &model; }

// The last screen stays as it is; the page gives the keyboard back.
void WebTerminal::close()
{
    if (model_ == nullptr) {
        return;
    }
    flush();
    model_ = nullptr;
    kalmentroEnded();
}

std::optional<Event> WebTerminal::check()
{
    if (kalmentroTakeBreak() != 0) {
        return Event{Event::Kind::Break};
    }
    return std::nullopt;
}

// Bytes are decoded one at a time and only when no decoded key is waiting,
// as on POSIX.
Event WebTerminal::next()
{
    return nextEvent([this] { return check(); }, [this] { return decoder_.take(); }, [this] { return waitAndRead(); });
}

// Takes a byte the page holds, or waits for one, for the break key or for
// the end of an Esc wait. The page's keyboard never ends, so no event comes
// of it.
std::optional<Event> WebTerminal::waitAndRead()
{
    if (feedOneByte()) {
        return std::nullopt;
    }
    // Over only when nothing has come: a byte that has goes first.
    if (kalmentroWait(escapeWait_.millisecondsLeft(decoder_, kalmentroNow())) == 0) {
        escapeWait_.endIfOver(decoder_, kalmentroNow());
    }
    return std::nullopt;
}

bool WebTerminal::feedOneByte()
{
    if (typedBegin_ == typedEnd_) {
        typedBegin_ = 0;
        typedEnd_ = static_cast<std::size_t>(kalmentroTakeBytes(typed_.data(), static_cast<int>(typed_.size())));
        if (typedEnd_ == 0) {
            return false;
        }
    }
    escapeWait_.feed(decoder_, typed_[typedBegin_++], kalmentroNow());
    return true;
}

void WebTerminal::discardInput()
{
    decoder_.clear();
    typedBegin_ = typedEnd_ = 0;
    kalmentroDiscardInput();
}

// The page's grid is always 80 x 25, scaled to the window.
WindowSize WebTerminal::windowSize() { return {ScreenColumns, ScreenRows}; }

void WebTerminal::show(const ScreenChange& change) { encoder_.show(*model_, change); }

void WebTerminal::redraw() { encoder_.redraw(*model_); }

void WebTerminal::showMessage(std::string_view text) { encoder_.message(text); }

bool WebTerminal::flush()
{
    const std::string& bytes = encoder_.bytes();
    if (!bytes.empty()) {
        kalmentroWrite(bytes.data(), static_cast<int>(bytes.size()));
    }
    encoder_.clearBytes();
    return true;
}

} // namespace kalmentro

#pragma once

#include "console/terminal.h"
#include "console/vt/key_decoder.h"

#include <optional>

namespace kalmentro {

// The loop of every terminal's next(): an event that has arrived without
// being typed comes first, then a key already taken in, and only then a
// wait for more input, which brings keys in or an event of its own.
template <typename Arrived, typename TakeKey, typename WaitAndRead>
Event nextEvent(Arrived arrived, TakeKey takeKey, WaitAndRead waitAndRead)
{
    for (;;) {
        if (std::optional<Event> event = arrived()) {
            return *event;
        }
        if (std::optional<Key> key = takeKey()) {
            return {Event::Kind::Key, *key};
        }
        if (std::optional<Event> event = waitAndRead()) {
            return *event;
        }
    }
}

// The bytes have run out. A sequence left unfinished ends with them and its
// keys come first; the end of input once nothing is left unfinished.
inline std::optional<Event> endOfInput(KeyDecoder& decoder)
{
    if (!decoder.incomplete()) {
        return Event{Event::Kind::InputEnded};
    }
    decoder.timeOut();
    return std::nullopt;
}

} // namespace kalmentro

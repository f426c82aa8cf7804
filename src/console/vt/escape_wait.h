#pragma once

#include "console/vt/key_decoder.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

namespace kalmentro {

// How long an unfinished sequence waits for its next byte: a lone Esc byte
// counts as the Esc key after it.
inline constexpr std::chrono::milliseconds EscapeTimeout{50};

// The Esc key's wait, as every terminal that decodes bytes keeps it: an
// unfinished sequence (a lone Esc, a string never ended) ends once
// EscapeTimeout has passed since the last byte fed, however many wakes that
// bring no byte (a signal, a resize, a look at the console) come meanwhile.
// Counted from the last byte, a long string goes on while its bytes keep
// coming; kept across other wakes, a stream of them cannot hold an Esc back.
// Told the time by its terminal, from the clock that terminal has.
class EscapeWait {
public:
    using Clock = std::chrono::steady_clock;

    // Each byte goes to the decoder through here.
    void feed(KeyDecoder& decoder, char byte, Clock::time_point now)
    {
        decoder.feed(byte);
        ends_ = decoder.incomplete() ? std::optional{now + EscapeTimeout} : std::nullopt;
    }

    // How long a wait for the next byte may last, rounded up: -1 for as
    // long as it takes, when nothing waits for the rest of a sequence.
    [[nodiscard]] int millisecondsLeft(const KeyDecoder& decoder, Clock::time_point now) const
    {
        if (!decoder.incomplete()) {
            return -1;
        }
        if (!ends_) {
            return 0; // fed without a time: over at once
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*ends_ - now);
        return static_cast<int>(
            std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, std::numeric_limits<int>::max()));
    }

    // Ends the unfinished sequence once its wait is over.
    void endIfOver(KeyDecoder& decoder, Clock::time_point now) const
    {
        if (decoder.incomplete() && millisecondsLeft(decoder, now) == 0) {
            decoder.timeOut();
        }
    }

private:
    std::optional<Clock::time_point> ends_;
};

} // namespace kalmentro

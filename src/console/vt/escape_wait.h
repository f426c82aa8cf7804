#pragma once

#include "console/vt/key_decoder.h"

#include <chrono>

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
// Told the time by its terminal, in milliseconds of whatever steady clock
// that terminal has.
class EscapeWait {
public:
    // A time in milliseconds on the terminal's own steady clock; a plain
    // count, as the page's build pays for each chrono helper it calls.
    using Milliseconds = long long;

    // Every byte goes to the decoder through here.
    void feed(KeyDecoder& decoder, char byte, Milliseconds now)
    {
        decoder.feed(byte);
        ends_ = now + EscapeTimeout.count();
    }

    // How long a wait for the next byte may last: -1 for as long as it
    // takes, when nothing waits for the rest of a sequence.
    [[nodiscard]] int millisecondsLeft(const KeyDecoder& decoder, Milliseconds now) const
    {
        if (!decoder.incomplete()) {
            return -1;
        }
        const Milliseconds left = ends_ - now;
        return left <= 0 ? 0 : static_cast<int>(left);
    }

    // Ends the unfinished sequence once its wait is over.
    void endIfOver(KeyDecoder& decoder, Milliseconds now) const
    {
        if (millisecondsLeft(decoder, now) == 0) {
            decoder.timeOut();
        }
    }

    // The steady clock of the standard library, for the terminals that have no other.
    [[nodiscard]] static Milliseconds steadyNow()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

private:
    Milliseconds ends_ = 0;
};

} // namespace kalmentro

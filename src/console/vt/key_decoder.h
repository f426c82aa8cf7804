#pragma once

#include "console/key.h"
#include "console/key_queue.h"

#include <optional>

namespace kalmentro {

// Turns the bytes a terminal sends into key presses. Fed one byte at a time;
// a byte sequence split across reads still decodes as one key. What no key
// sends is taken whole and dropped: the strings a terminal may answer with
// (OSC, DCS, APC, PM, SOS, ended by BEL or ST), of any length and in no
// memory, and old-style mouse reports. No I/O and no clock: the caller says
// when the Esc wait is over (EscapeWait).
class KeyDecoder {
public:
    void feed(char byte);

    // The Esc wait is over: an unfinished sequence ends here.
    void timeOut();

    // Whether bytes wait for the rest of a sequence (the caller should time out).
    [[nodiscard]] bool incomplete() const { return state_ != State::Ground; }

    [[nodiscard]] std::optional<Key> take();

    // Forgets every decoded key and every unfinished sequence.
    void clear();

private:
    enum class State { Ground, Escape, Csi, Ss3, Utf8, String, StringEscape, MouseReport };

    void emit(Key::Kind kind, char character = 0);
    void ground(unsigned char byte);
    void afterEscape(unsigned char byte);
    void inCsi(unsigned char byte);
    void inSs3(unsigned char byte);
    void inUtf8(unsigned char byte);
    void inString(unsigned char byte);
    void inMouseReport();

    KeyQueue keys_;
    State state_ = State::Ground;
    bool csiHasParameters_ = false;
    int utf8Remaining_ = 0;
    int bytesAfterIntroducer_ = 0;     // of a mouse report; 1 for a string with any
    bool afterCarriageReturn_ = false; // a CR LF pair is one Enter
};

} // namespace kalmentro

/*
 * Decodes terminal bytes with a state machine: each byte goes to the handler of the current state,
 * which either queues a finished key and returns to the ground state, or notes what the next byte
 * should continue. A byte that cannot continue a sequence ends it and is then decoded afresh, so
 * one byte can yield two keys. Strings and mouse reports end without a key, and the caller's
 * timeout settles whatever is left unfinished.
 */
#include "console/vt/key_decoder.h"

#include <utility>

namespace kalmentro {

namespace {

constexpr unsigned char Esc = 0x1b;
constexpr unsigned char CarriageReturn = '\r';
constexpr unsigned char LineFeed = '\n';
constexpr unsigned char Delete = 0x7f;
constexpr unsigned char CtrlH = 0x08;
constexpr unsigned char Bell = 0x07;
constexpr unsigned char StringTerminatorFinal = '\\'; // ST is ESC backslash
constexpr int MouseReportBytes = 3;                   // button, column, row after ESC [ M

// What follows ESC to open a string: OSC, DCS, APC, PM and SOS.
bool opensString(unsigned char byte) { return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X'; }

bool isPrintable(unsigned char byte) { return byte >= 0x20 && byte <= 0x7e; }

// Lead bytes of multi-byte UTF-8 characters and how many bytes follow each.
int utf8Continuations(unsigned char byte)
{
    // 0xc0, 0xc1 and bytes above 0xf4 never begin valid UTF-8, and 0x80 to 0xbf only continue a
    // character. All of them give 0 and become a key of their own.
    if (byte >= 0xc2 && byte <= 0xdf) {
        return 1;
    }
    if (byte >= 0xe0 && byte <= 0xef) {
        return 2;
    }
    if (byte >= 0xf0 && byte <= 0xf4) {
        return 3;
    }
    return 0;
}

} // namespace

void KeyDecoder::emit(Key::Kind kind, char character)
{
    keys_.push(Key{kind, character});
    // Callers that decode the same byte again must emit first: ground() may open a new sequence,
    // which this reset would otherwise cancel.
    state_ = State::Ground;
}

void KeyDecoder::feed(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    // Cleared at every byte, so only a line feed directly after the carriage return is swallowed:
    // CR LF is one Enter, CR LF LF is two.
    const bool wasAfterCarriageReturn = std::exchange(afterCarriageReturn_, false);
    switch (state_) {
    case State::Ground:
        if (value != LineFeed || !wasAfterCarriageReturn) {
            ground(value);
        }
        return;
    case State::Escape:
        afterEscape(value);
        return;
    case State::Csi:
        inCsi(value);
        return;
    case State::Ss3:
        inSs3(value);
        return;
    case State::Utf8:
        inUtf8(value);
        return;
    case State::String:
        inString(value);
        return;
    case State::StringEscape:
        // ESC ends a string: ST, or another sequence beginning.
        if (value != StringTerminatorFinal) {
            // The string is dropped but the new sequence counts: ESC [ D after an unfinished
            // string still gives Left.
            afterEscape(value);
        } else {
            state_ = State::Ground;
        }
        return;
    case State::MouseReport:
        inMouseReport();
        return;
    }
}

void KeyDecoder::afterEscape(unsigned char byte)
{
    if (byte == '[') {
        state_ = State::Csi;
        csiHasParameters_ = false;
    } else if (byte == 'O') {
        state_ = State::Ss3;
    } else if (opensString(byte)) {
        state_ = State::String;
        bytesAfterIntroducer_ = 0;
    } else if (isPrintable(byte)) {
        emit(Key::Kind::Other); // Alt+key
    } else {
        // Control bytes and bytes above 0x7e cannot follow Esc in a sequence, so Esc was a key by
        // itself. Esc Esc gives one Escape now and leaves the second waiting.
        emit(Key::Kind::Escape);
        ground(byte);
    }
}

void KeyDecoder::inCsi(unsigned char byte)
{
    // Tested before the final bytes, as M (0x4d) is one of them. After a parameter it is an
    // ordinary final byte: ESC [ < 0 M ends as Other, not as a mouse report.
    if (byte == 'M' && !csiHasParameters_) {
        state_ = State::MouseReport;
        bytesAfterIntroducer_ = 0;
    } else if (byte >= 0x40 && byte <= 0x7e) {
        // ESC [ D is Left, while ESC [ 1 ; 5 D, an arrow with a modifier, is Other.
        emit(byte == 'D' && !csiHasParameters_ ? Key::Kind::Left : Key::Kind::Other);
    } else if (byte >= 0x20 && byte <= 0x3f) {
        csiHasParameters_ = true;
    } else {
        // Not a sequence after all: the key so far ends, the byte starts anew.
        emit(Key::Kind::Other);
        ground(byte);
    }
}

void KeyDecoder::inSs3(unsigned char byte)
{
    if (isPrintable(byte)) {
        emit(byte == 'D' ? Key::Kind::Left : Key::Kind::Other);
    } else {
        emit(Key::Kind::Other);
        ground(byte);
    }
}

void KeyDecoder::inUtf8(unsigned char byte)
{
    // Continuation bytes have the form 10xxxxxx. The bytes c3 41 therefore give Other for the
    // broken character, then the key A.
    if ((byte & 0xc0U) != 0x80U) {
        emit(Key::Kind::Other);
        ground(byte);
    } else if (--utf8Remaining_ == 0) {
        emit(Key::Kind::Other);
    }
}

void KeyDecoder::inString(unsigned char byte)
{
    // A mark rather than a count, so a string of any length cannot overflow it.
    bytesAfterIntroducer_ = 1;
    if (byte == Bell) {
        state_ = State::Ground;
    } else if (byte == Esc) {
        state_ = State::StringEscape;
    }
}

// Its three bytes are taken as they come, whatever they are.
void KeyDecoder::inMouseReport()
{
    if (++bytesAfterIntroducer_ == MouseReportBytes) {
        state_ = State::Ground;
    }
}

void KeyDecoder::ground(unsigned char byte)
{
    state_ = State::Ground;
    if (isPrintable(byte)) {
        emit(Key::Kind::Character, static_cast<char>(byte));
    } else if (byte == CarriageReturn || byte == LineFeed) {
        emit(Key::Kind::Enter);
        // Set after emit and for CR alone: LF followed by CR is two Enters.
        afterCarriageReturn_ = byte == CarriageReturn;
    } else if (byte == Delete || byte == CtrlH) {
        emit(Key::Kind::Backspace);
    } else if (byte == Esc) {
        state_ = State::Escape;
    } else if (const int continuations = utf8Continuations(byte); continuations > 0) {
        state_ = State::Utf8;
        utf8Remaining_ = continuations;
    } else {
        emit(Key::Kind::Other);
    }
}

void KeyDecoder::timeOut()
{
    switch (state_) {
    case State::Ground:
        return;
    case State::Escape:
        emit(Key::Kind::Escape);
        return;
    case State::Csi:
    case State::Ss3:
    case State::Utf8:
        // One key for the whole unfinished sequence: ESC [ with nothing after it ends as a single
        // Other.
        emit(Key::Kind::Other);
        return;
    case State::String:
    case State::MouseReport:
        // Never ended: dropped. The introducer alone was a key (Alt+P,
        // and ESC [ M, which some keyboards send).
        if (bytesAfterIntroducer_ > 0) {
            state_ = State::Ground;
        } else {
            emit(Key::Kind::Other);
        }
        return;
    case State::StringEscape:
        state_ = State::Ground;
        return;
    }
}

std::optional<Key> KeyDecoder::take()
{
    if (keys_.empty()) {
        return std::nullopt;
    }
    return keys_.take();
}

void KeyDecoder::clear()
{
    keys_.clear();
    // The parameter flag and byte counts may keep old values, since each is set again when its
    // state is entered. The rest of a sequence cut off here is decoded as new input: a D arriving
    // after a cleared ESC [ is the character D.
    state_ = State::Ground;
    afterCarriageReturn_ = false;
}

} // namespace kalmentro

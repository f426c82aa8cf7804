/*
 * Feeds terminal input to a KeyDecoder byte by byte and compares the keys it hands out with those
 * expected. Most of it is one table: a case lists chunks of bytes and timeouts, and the test takes
 * the finished keys after each chunk, so a sequence split between chunks has to survive in the
 * decoder's state. Two further tests cover a very long string sequence and clear().
 */
#include "console/vt/key_decoder.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using Kind = Key::Kind;
using namespace std::string_view_literals;

// A marker in a case's input, recognised by its text: the test calls timeOut() for it and feeds
// none of its characters, so no case can use this text as a chunk of bytes.
constexpr std::string_view TimeOut = "<timeout>";

struct DecoderCase {
    const char* name;
    std::vector<std::string_view> input; // byte chunks, and TimeOut where no byte follows for 50 ms
    std::vector<Key> expected;
    // Cases that leave this out also check that the decoder ends with nothing pending.
    bool leftIncomplete = false;
};

Key character(char c) { return {Kind::Character, c}; }

// The literals need care. The sv suffix keeps the final zero byte, at which a plain literal
// converted to a view would end. The Alt case writes Esc in octal, because in "\x1bab" the a and b
// would be read as further hex digits. An old mouse report is Esc [ M and three more bytes: in
// "\x1b[M !!b" these are the space and both exclamation marks, so b is the next key.
const DecoderCase decoderCases[] = {
    {"PrintableCharacters", {"a Z~"}, {character('a'), character(' '), character('Z'), character('~')}},
    {"DeleteAndCtrlHAreBackspace", {"\x7f\x08"}, {{Kind::Backspace}, {Kind::Backspace}}},
    {"CarriageReturnAndLineFeedAreEnter", {"\r", "\n"}, {{Kind::Enter}}},
    {"LineFeedAloneIsEnter", {"\nx\n"}, {{Kind::Enter}, character('x'), {Kind::Enter}}},
    {"TwoCarriageReturnsAreTwoEnters", {"\r\r\n"}, {{Kind::Enter}, {Kind::Enter}}},
    {"ControlCharactersAreOtherKeys",
     {"\x03\x1a\t\x1c\x00"sv},
     {{Kind::Other}, {Kind::Other}, {Kind::Other}, {Kind::Other}, {Kind::Other}}},
    {"CsiLeftArrow", {"\x1b[D"}, {{Kind::Left}}},
    {"Ss3LeftArrow", {"\x1bOD"}, {{Kind::Left}}},
    {"LeftArrowSplitAcrossReads", {"\x1b", "[", "D"}, {{Kind::Left}}},
    {"OtherArrowsAreOneKeyEach", {"\x1b[C\x1b[A\x1bOB"}, {{Kind::Other}, {Kind::Other}, {Kind::Other}}},
    {"ShiftLeftIsNotLeft", {"\x1b[1;2D"}, {{Kind::Other}}},
    {"FunctionKeyWithParametersIsOneKey", {"\x1b[15~x"}, {{Kind::Other}, character('x')}},
    {"AltKeyIsOneKey", {"\033ab"}, {{Kind::Other}, character('b')}},
    {"LoneEscAfterTimeout", {"\x1b", TimeOut, "a"}, {{Kind::Escape}, character('a')}},
    {"EscWaitsForTheTimeout", {"\x1b"}, {}, true},
    {"EscBeforeAControlByte", {"\x1b\r"}, {{Kind::Escape}, {Kind::Enter}}},
    {"TwoEscsAfterTimeout", {"\x1b\x1b", TimeOut}, {{Kind::Escape}, {Kind::Escape}}},
    {"UnfinishedCsiEndsAtTimeout", {"\x1b[1;", TimeOut, "x"}, {{Kind::Other}, character('x')}},
    {"CsiBrokenByAControlByte", {"\x1b[1\r"}, {{Kind::Other}, {Kind::Enter}}},
    {"Utf8CharacterIsOneKey", {"\xc3\xa9\xe2\x82\xac"}, {{Kind::Other}, {Kind::Other}}},
    {"StrayHighBytesAreKeysOfTheirOwn", {"\x80\xff"}, {{Kind::Other}, {Kind::Other}}},
    {"Utf8BrokenByAnAsciiByte", {"\xe2\x82q"}, {{Kind::Other}, character('q')}},
    // What a terminal answers with, or sends unasked, is never a key.
    {"OscEndedByBel", {"a\x1b]11;rgb:0000/0000/0000\x07", "b"}, {character('a'), character('b')}},
    {"OscEndedBySt", {"a\x1b]11;rgb:0000/0000/0000\x1b\\b"}, {character('a'), character('b')}},
    {"DcsSplitAcrossReads", {"a\x1bP1+r", "544e=787465726d\x1b", "\\b"}, {character('a'), character('b')}},
    {"ApcPmAndSos", {"\x1b_x\x07\x1b^y\x1b\\\x1bXz\x07", "b"}, {character('b')}},
    {"StringBrokenByAnotherSequence", {"\x1b]0;t\x1b[Db"}, {{Kind::Left}, character('b')}},
    {"StringNeverEndedIsDroppedAtTimeout", {"a\x1b]11;rgb", TimeOut, "b"}, {character('a'), character('b')}},
    {"StringIntroducerAloneIsAnAltKey", {"\x1bP", TimeOut, "b"}, {{Kind::Other}, character('b')}},
    {"OldMouseReport", {"a\x1b[M !!b"}, {character('a'), character('b')}},
    {"OldMouseReportSplitAcrossReads", {"a\x1b[", "M \xa1", "!b"}, {character('a'), character('b')}},
    {"MouseReportCutShortIsDroppedAtTimeout", {"\x1b[M ", TimeOut, "b"}, {character('b')}},
};

class KeyDecoderTest : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(KeyDecoderTest, DecodesBytesIntoKeyPresses)
{
    const DecoderCase& c = GetParam();
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (const std::string_view chunk : c.input) {
        if (chunk == TimeOut) {
            decoder.timeOut();
        } else {
            for (const char byte : chunk) {
                decoder.feed(byte);
            }
        }
        // Keys are taken before the next chunk is fed, so the line feed of a split CR LF pair
        // arrives after its Enter is gone and must still add no second one.
        while (const auto key = decoder.take()) {
            keys.push_back(*key);
        }
    }
    // Stops the test on a mismatch, as the loop below indexes both lists by the same i.
    ASSERT_EQ(keys.size(), c.expected.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i], c.expected[i]) << "key " << i;
    }
    EXPECT_EQ(decoder.incomplete(), c.leftIncomplete);
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTest, ::testing::ValuesIn(decoderCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(KeyDecoderStringTest, ALongStringIsTakenWhole)
{
    KeyDecoder decoder;
    decoder.feed('a');
    decoder.feed('\x1b');
    decoder.feed(']');
    for (int i = 0; i < 10'000; ++i) {
        decoder.feed(static_cast<char>('0' + i % 10));
    }
    // The string is still open after 10,000 digits; the BEL fed next ends it, and only the a
    // before it and the b after it come out as keys.
    EXPECT_TRUE(decoder.incomplete());
    decoder.feed('\x07');
    decoder.feed('b');
    EXPECT_EQ(decoder.take(), character('a'));
    EXPECT_EQ(decoder.take(), character('b'));
    EXPECT_FALSE(decoder.take());
}

TEST(KeyDecoderClearTest, ForgetsDecodedKeysAndUnfinishedSequences)
{
    KeyDecoder decoder;
    // A string_view leaves out the literal's closing zero byte, which a loop over the bare array
    // would feed as well.
    for (const char byte : std::string_view("ab\x1b[")) {
        decoder.feed(byte);
    }
    decoder.clear();
    EXPECT_FALSE(decoder.take());
    EXPECT_FALSE(decoder.incomplete());
    // Had Esc [ been kept, this D would complete a left arrow; as a plain character it shows the
    // sequence was dropped.
    decoder.feed('D');
    EXPECT_EQ(decoder.take(), character('D'));
}

} // namespace
} // namespace kalmentro

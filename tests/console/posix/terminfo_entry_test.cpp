// The reader of compiled terminfo entries: what it makes of sound entries
// in both formats, and that every entry damaged in its layout, real entries
// cut short among them, gives no entry at all. A bad string offset alone
// leaves the entry, and a damaged extended part refuses it, as libtinfo has
// it (terminfo_agreement_test.cpp).
#include "console/posix/posix_terminfo.h"
#include "console/posix/terminfo_entry.h"
#include "support/compiled_terminfo.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using Field = TerminfoHeaderField;

// These four values are every combination of the two capabilities, so a case can show that losing
// one of them leaves the other as it was.
constexpr TerminalCapabilities Both{.erasesInCurrentColor = true, .erasesCharacters = true};
constexpr TerminalCapabilities Neither{.erasesInCurrentColor = false, .erasesCharacters = false};
constexpr TerminalCapabilities BceOnly{.erasesInCurrentColor = true, .erasesCharacters = false};
constexpr TerminalCapabilities EchOnly{.erasesInCurrentColor = false, .erasesCharacters = true};

// One row of either table. The entry is a function and not a string, so its bytes are built when
// the test runs. An expected value of nullopt means that the parser must refuse the entry, which
// is not the same as an entry with neither capability.
struct EntryCase {
    const char* name;
    std::function<std::string()> entry;
    std::optional<TerminfoEntry> expected;
};

class EntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryTest, ReadsTheCapabilitiesOrRefusesTheEntry)
{
    // The bytes stay in a named string so that they are alive for the whole parse.
    const std::string entry = GetParam().entry();
    // Compares the optionals themselves, so a refused entry and an accepted one with both
    // capabilities off do not pass for each other.
    EXPECT_EQ(parseTerminfoEntry(asBytes(entry)), GetParam().expected);
}

std::string built(const CompiledTerminfo& entry) { return entry.bytes(); }

// Takes the entry by value, so the change works on a copy, and returns it before bytes() lays it
// out. Damage to the header is done the other way round, by withHeaderField on bytes already laid
// out, so that the header no longer matches what follows it.
CompiledTerminfo changed(CompiledTerminfo entry, const std::function<void(CompiledTerminfo&)>& change)
{
    change(entry);
    return entry;
}

// Positions in the standard tables decide these answers: boolean 28 is bce, string 37 is ech, and
// booleans 6 and 7 mark a generic line type and a printing terminal. A table may stop early:
// resize(28) leaves booleans 0 to 27, so bce counts as absent while ech is still found. A
// cancelled capability, 0xfe as a boolean or -2 as an offset, counts as absent too. The pad byte
// is due only where names and booleans together have an odd length, which is why NoPadDue changes
// the names.
INSTANTIATE_TEST_SUITE_P(
    Sound, EntryTest,
    ::testing::Values(
        EntryCase{"Both", [] { return built(terminfoWith(true, true)); }, TerminfoEntry{Both}},
        EntryCase{"Neither", [] { return built(terminfoWith(false, false)); }, TerminfoEntry{Neither}},
        EntryCase{"BceOnly", [] { return built(terminfoWith(true, false)); }, TerminfoEntry{BceOnly}},
        EntryCase{"EchOnly", [] { return built(terminfoWith(false, true)); }, TerminfoEntry{EchOnly}},
        EntryCase{"ExtendedNumbers", [] { return built(terminfoWith(true, true, ExtendedTerminfoMagic)); },
                  TerminfoEntry{Both}},
        EntryCase{"ExtendedNumbersNeither", [] { return built(terminfoWith(false, false, ExtendedTerminfoMagic)); },
                  TerminfoEntry{Neither}},
        EntryCase{"NoPadDue",
                  [] { return built(changed(terminfoWith(true, true), [](auto& e) { e.names = "vt-test|even"; })); },
                  TerminfoEntry{Both}},
        EntryCase{
            "ExtendedCapabilitiesAfter",
            [] { return built(changed(terminfoWith(true, true), [](auto& e) { e.extended = soundExtendedPart(); })); },
            TerminfoEntry{Both}},
        EntryCase{"BceCancelled",
                  [] { return built(changed(terminfoWith(true, true), [](auto& e) { e.booleans[28] = '\xfe'; })); },
                  TerminfoEntry{EchOnly}},
        EntryCase{"EchCancelled",
                  [] { return built(changed(terminfoWith(true, true), [](auto& e) { e.offsets[37] = -2; })); },
                  TerminfoEntry{BceOnly}},
        EntryCase{"BooleansEndBeforeBce",
                  [] { return built(changed(terminfoWith(true, true), [](auto& e) { e.booleans.resize(28); })); },
                  TerminfoEntry{EchOnly}},
        EntryCase{"StringsEndBeforeEch",
                  [] { return built(changed(terminfoWith(true, true), [](auto& e) { e.offsets.resize(37); })); },
                  TerminfoEntry{BceOnly}},
        EntryCase{"NamesOnly", [] { return built(CompiledTerminfo{}); }, TerminfoEntry{Neither}},
        EntryCase{"GenericLineType",
                  [] { return built(changed(terminfoWith(true, true), [](auto& e) { e.booleans[6] = 1; })); },
                  TerminfoEntry{.capabilities = Both, .isScreen = false}},
        EntryCase{"PrintingTerminal",
                  [] { return built(changed(terminfoWith(true, true), [](auto& e) { e.booleans[7] = 1; })); },
                  TerminfoEntry{.capabilities = Both, .isScreen = false}}),
    [](const auto& test) { return std::string(test.param.name); });

// The entry that the damaged cases start from. It has both capabilities, so a reader that
// overlooked the damage would give a visible answer and not an empty one.
std::string sound() { return built(terminfoWith(true, true)); }

// The header is six 16-bit fields, 12 bytes: 11 bytes cut into it, and 12 leave it whole but with
// none of the sections it announces. Sizes are tried below zero, down to -32768, and too large, up
// to 32767. The last size case needs only 14 to run past the end, so a small excess counts as
// well. PadMissing leaves out a byte that is due, which moves the later sections and leaves the
// entry one byte short.
INSTANTIATE_TEST_SUITE_P(
    Damaged, EntryTest,
    ::testing::Values(
        EntryCase{"Empty", [] { return std::string(); }, std::nullopt},
        EntryCase{"ShorterThanTheHeader", [] { return sound().substr(0, 11); }, std::nullopt},
        EntryCase{"HeaderOnly", [] { return sound().substr(0, 12); }, std::nullopt},
        EntryCase{"LastByteMissing", [] { return sound().substr(0, sound().size() - 1); }, std::nullopt},
        EntryCase{"ByteSwappedMagic", [] { return withHeaderField(sound(), Field::Magic, 0x1a01); }, std::nullopt},
        EntryCase{"OtherMagic", [] { return withHeaderField(sound(), Field::Magic, 0433); }, std::nullopt},
        EntryCase{"NegativeNamesSize", [] { return withHeaderField(sound(), Field::NamesSize, -1); }, std::nullopt},
        EntryCase{"NegativeBooleans", [] { return withHeaderField(sound(), Field::Booleans, -1); }, std::nullopt},
        EntryCase{"NegativeNumbers", [] { return withHeaderField(sound(), Field::Numbers, -2); }, std::nullopt},
        EntryCase{"NegativeStrings", [] { return withHeaderField(sound(), Field::Strings, -1); }, std::nullopt},
        EntryCase{"NegativeTableSize", [] { return withHeaderField(sound(), Field::TableSize, -32768); }, std::nullopt},
        EntryCase{"NamesPastTheEnd", [] { return withHeaderField(sound(), Field::NamesSize, 32767); }, std::nullopt},
        EntryCase{"BooleansPastTheEnd", [] { return withHeaderField(sound(), Field::Booleans, 1000); }, std::nullopt},
        EntryCase{"NumbersPastTheEnd", [] { return withHeaderField(sound(), Field::Numbers, 1000); }, std::nullopt},
        EntryCase{"StringsPastTheEnd", [] { return withHeaderField(sound(), Field::Strings, 1000); }, std::nullopt},
        EntryCase{"TablePastTheEnd", [] { return withHeaderField(sound(), Field::TableSize, 14); }, std::nullopt},
        EntryCase{"PadMissing",
                  [] { return built(changed(terminfoWith(true, true), [](auto& e) { e.padded = false; })); },
                  std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// Real entries, legacy and extended, cut at every length: no cut gives
// anything but no entry or the whole entry's answer. Which cuts give no
// entry, in the extended part too, is libtinfo's (terminfo_agreement_test).
class CutEntryTest : public ::testing::TestWithParam<const char*> {};

// The loop does not fix which lengths are refused. It holds that an accepted cut never gives a
// different answer, such as a capability silently lost because its table was cut off.
TEST_P(CutEntryTest, EveryCutGivesNoEntryOrTheWholeEntrysAnswer)
{
    const std::string name = GetParam();
    std::optional<std::string> entry;
    for (const std::string_view directory : SystemTerminfoDirectories) {
        // The first directory that has the entry wins and later ones are not read. Entries lie in
        // a subdirectory named by their first letter, so screen is looked for as s/screen.
        if (!entry) {
            entry = fileContents(std::string(directory) + "/" + name[0] + "/" + name);
        }
    }
    // Stops the test here where no directory has the entry, since the lines below dereference it.
    ASSERT_TRUE(entry) << "no entry for " << GetParam() << " on this machine";
    const std::optional<TerminfoEntry> whole = parseTerminfoEntry(asBytes(*entry));
    // Were the whole entry refused, cuts could only be compared with no entry, and the loop would
    // prove nothing.
    ASSERT_TRUE(whole);

    std::optional<std::size_t> firstUsable;
    // The upper bound is inclusive, so the last round parses the uncut entry. That round is
    // accepted, as asserted above, so firstUsable has a value once the loop is done.
    for (std::size_t length = 0; length <= entry->size(); ++length) {
        const std::optional<TerminfoEntry> cut = parseTerminfoEntry(asBytes(*entry).first(length));
        if (cut) {
            ASSERT_EQ(cut, whole) << "cut at " << length;
            // value_or keeps the length already stored, so only the shortest accepted cut is
            // remembered.
            firstUsable = firstUsable.value_or(length);
        }
    }
    // The first 12 bytes are the header alone. An answer at that length or below would have been
    // given without any capability table to read it from.
    EXPECT_GT(*firstUsable, 12U);
}

// screen in the legacy format; xterm-256color in the format with 32-bit
// numbers, with extended capabilities after its standard ones.
INSTANTIATE_TEST_SUITE_P(Entries, CutEntryTest, ::testing::Values("screen", "xterm-256color"));

} // namespace
} // namespace kalmentro

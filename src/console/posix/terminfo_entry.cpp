#include "console/posix/terminfo_entry.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace kalmentro {

namespace {

// The header: six little-endian 16-bit numbers.
constexpr std::size_t HeaderSize = 12;
constexpr int LegacyMagic = 0432;
constexpr int ExtendedMagic = 01036; // the same layout with 32-bit numbers

// terminfo's bound on the string offsets' size and on the extended part's
// counts and sizes, by format.
constexpr int LegacyBound = 4096;
constexpr int ExtendedBound = 32768;
// terminfo reads no more of the names than this; the rest of the entry is
// read from there on, whatever the header says of the names' size.
constexpr std::size_t LongestNames = 512;
constexpr std::size_t ExtendedHeaderSize = 10; // five 16-bit numbers

// Where the capabilities stand among the standard ones.
constexpr std::size_t GenericType = 6;     // boolean gn
constexpr std::size_t HardCopy = 7;        // boolean hc
constexpr std::size_t BackColorErase = 28; // boolean bce
constexpr std::size_t EraseChars = 37;     // string ech

int signed16(std::span<const unsigned char> bytes, std::size_t at)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

// Reads consecutive sections off the front of the entry, refusing any that
// would run past its end.
class Sections {
public:
    explicit Sections(std::span<const unsigned char> bytes) : rest_(bytes) {}

    std::optional<std::span<const unsigned char>> take(std::size_t size)
    {
        if (size > rest_.size()) {
            return std::nullopt;
        }
        const std::span<const unsigned char> section = rest_.first(size);
        rest_ = rest_.subspan(size);
        return section;
    }

    // A pad byte, where there is one: its absence alone is no damage.
    void skipPad(std::size_t size) { rest_ = rest_.subspan(std::min(size, rest_.size())); }

private:
    std::span<const unsigned char> rest_;
};

// The string offsets, read against the table. As terminfo has it, an offset
// that is not the start of a string ending inside the table (past the
// table, negative, or after its last NUL) leaves that one string missing.
class Strings {
public:
    Strings(std::span<const unsigned char> offsets, std::span<const unsigned char> table) : offsets_(offsets)
    {
        for (std::size_t at = table.size(); at > 0; --at) {
            if (table[at - 1] == '\0') {
                endOfLast_ = at;
                break;
            }
        }
    }

    // Absent (-1) and cancelled (-2) strings are missing too.
    [[nodiscard]] bool has(std::size_t index) const
    {
        if (2 * index >= offsets_.size()) {
            return false;
        }
        const int offset = signed16(offsets_, 2 * index);
        return offset >= 0 && static_cast<std::size_t>(offset) < endOfLast_;
    }

private:
    std::span<const unsigned char> offsets_;
    std::size_t endOfLast_ = 0; // just past the table's last NUL
};

// Whether what follows the standard capabilities leaves the entry whole,
// as terminfo reads it: nothing, or too little for a header, or a header
// with no positive number is no extended part; one whose header or parts
// are damaged, or whose parts run past the end, refuses the whole entry.
bool extendedPartIsSound(Sections& sections, std::size_t numberSize, int bound)
{
    const auto header = sections.take(ExtendedHeaderSize);
    if (!header) {
        return true;
    }
    std::array<int, ExtendedHeaderSize / 2> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i] = signed16(*header, 2 * i);
    }
    if (std::none_of(fields.begin(), fields.end(), [](int field) { return field > 0; })) {
        return true;
    }
    if (std::any_of(fields.begin(), fields.end(), [](int field) { return field < 0; })) {
        return false;
    }
    const auto [booleanCount, numberCount, stringCount, tableUsage, tableSize] = fields;
    const int nameCount = booleanCount + numberCount + stringCount; // one name for each capability
    if (nameCount >= bound / 2 || stringCount + nameCount >= bound / 2 || tableUsage >= bound || tableSize >= bound) {
        return false;
    }
    const auto size = [](int count) { return static_cast<std::size_t>(count); };
    const auto booleans = sections.take(size(booleanCount));
    sections.skipPad(size(booleanCount) % 2);
    const auto numbers = sections.take(size(numberCount) * numberSize);
    const auto offsets = sections.take(size(stringCount + nameCount) * 2);
    const auto table = sections.take(size(tableSize));
    return booleans && numbers && offsets && table;
}

} // namespace

std::optional<TerminfoEntry> parseTerminfoEntry(std::span<const unsigned char> entry)
{
    if (entry.size() < HeaderSize) {
        return std::nullopt;
    }
    const int magic = signed16(entry, 0);
    if (magic != LegacyMagic && magic != ExtendedMagic) {
        return std::nullopt;
    }
    std::array<std::size_t, 5> counts{}; // names' size, booleans, numbers, strings, the table's size
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const int count = signed16(entry, 2 + 2 * i);
        if (count < 0) {
            return std::nullopt;
        }
        counts[i] = static_cast<std::size_t>(count);
    }
    const auto [namesSize, booleanCount, numberCount, stringCount, tableSize] = counts;
    const std::size_t numberSize = magic == ExtendedMagic ? 4 : 2;
    const int bound = magic == ExtendedMagic ? ExtendedBound : LegacyBound;
    if (stringCount * 2 >= static_cast<std::size_t>(bound)) {
        return std::nullopt;
    }

    Sections sections(entry.subspan(HeaderSize));
    const auto names = sections.take(std::min(namesSize, LongestNames));
    const auto booleans = sections.take(booleanCount);
    // The numbers start on an even offset.
    const auto pad = sections.take((namesSize + booleanCount) % 2);
    const auto numbers = sections.take(numberCount * numberSize);
    const auto offsets = sections.take(stringCount * 2);
    const auto table = sections.take(tableSize);
    if (!names || !booleans || !pad || !numbers || !offsets || !table) {
        return std::nullopt;
    }
    // The extended part starts on an even offset too.
    sections.skipPad(tableSize % 2);
    if (!extendedPartIsSound(sections, numberSize, bound)) {
        return std::nullopt;
    }

    const Strings strings(*offsets, *table);
    // Only 1 is true; a cancelled boolean is stored as -2.
    const auto isSet = [&booleans](std::size_t index) { return index < booleans->size() && (*booleans)[index] == 1; };
    return TerminfoEntry{
        .capabilities{
            .erasesInCurrentColor = isSet(BackColorErase),
            .erasesCharacters = strings.has(EraseChars),
        },
        .isScreen = !isSet(GenericType) && !isSet(HardCopy),
    };
}

} // namespace kalmentro

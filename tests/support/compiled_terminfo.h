#pragma once

#include "console/posix/terminfo_entry.h"
#include "support/printers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kalmentro {

constexpr int LegacyTerminfoMagic = 0432;
constexpr int ExtendedTerminfoMagic = 01036;

inline void appendSigned16(std::string& out, int value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

// A compiled terminfo entry made to measure: the header's counts follow the
// fields, and a test can still write any header field it likes afterwards.
struct CompiledTerminfo {
    int magic = LegacyTerminfoMagic;
    std::string names = "vt-test|a terminal for tests"; // the NUL is added
    std::string booleans{};                             // one byte each
    std::size_t numberCount = 0;                        // 16 or 32 bits each, by the magic
    std::vector<int> offsets{};                         // into the table; -1 absent, -2 cancelled
    std::string table{};
    bool padded = true;     // the pad bytes before the numbers and the extended part, where one is due
    std::string extended{}; // what follows the standard capabilities (and the pad byte before it)

    [[nodiscard]] std::string bytes() const
    {
        std::string out;
        const auto put16 = [&out](int value) { appendSigned16(out, value); };
        const std::size_t namesSize = names.size() + 1;
        for (const std::size_t field :
             {static_cast<std::size_t>(magic), namesSize, booleans.size(), numberCount, offsets.size(), table.size()}) {
            put16(static_cast<int>(field));
        }
        out += names;
        out += '\0';
        out += booleans;
        if (padded && (namesSize + booleans.size()) % 2 != 0) {
            out += '\0';
        }
        const std::size_t numberSize = magic == ExtendedTerminfoMagic ? 4 : 2;
        out.append(numberCount * numberSize, '\x08');
        for (const int offset : offsets) {
            put16(offset);
        }
        out += table;
        if (padded && !extended.empty() && table.size() % 2 != 0) {
            out += '\0';
        }
        out += extended;
        return out;
    }
};

// An extended part: its header's five numbers (booleans, numbers, strings,
// the table's use, the table's size), then what follows them.
inline std::string extendedPart(const std::array<int, 5>& header, std::string_view rest)
{
    std::string out;
    for (const int field : header) {
        appendSigned16(out, field);
    }
    out += rest;
    return out;
}

// A sound extended part, as tic writes one: a boolean, set, named XT; its
// table stretched by `longer` bytes of the name.
inline std::string soundExtendedPart(std::size_t longer = 0)
{
    using namespace std::string_literals;
    const std::string table = "XT"s + std::string(longer, 'T') + "\0"s;
    // The boolean and its pad byte, the name's offset, the table.
    return extendedPart({1, 0, 0, 1, static_cast<int>(table.size())}, "\x01\0\0\0"s + table);
}

// Header fields, in order after the magic.
enum class TerminfoHeaderField : std::size_t { Magic, NamesSize, Booleans, Numbers, Strings, TableSize };

inline std::string withHeaderField(std::string entry, TerminfoHeaderField field, int value)
{
    const std::size_t at = 2 * static_cast<std::size_t>(field);
    entry[at] = static_cast<char>(value & 0xff);
    entry[at + 1] = static_cast<char>((value >> 8) & 0xff);
    return entry;
}

// An entry shaped like a real one (44 booleans, 15 numbers, 40 strings,
// cbt present) with bce and ech as asked.
inline CompiledTerminfo terminfoWith(bool bce, bool ech, int magic = LegacyTerminfoMagic)
{
    CompiledTerminfo entry{.magic = magic};
    entry.booleans.assign(44, '\0');
    entry.booleans[0] = 1;
    entry.booleans[28] = bce ? 1 : 0;
    entry.numberCount = 15;
    entry.offsets.assign(40, -1);
    using namespace std::string_literals;
    entry.table = "\x1b[Z\0\x1b[%p1%dX\0"s; // cbt at 0, ech at 4
    entry.offsets[0] = 0;
    entry.offsets[37] = ech ? 4 : -1;
    return entry;
}

inline void PrintTo(const TerminfoEntry& entry, std::ostream* out)
{
    PrintTo(entry.capabilities, out);
    *out << (entry.isScreen ? "" : ", no screen");
}

inline std::span<const unsigned char> asBytes(std::string_view text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

inline std::optional<std::string> fileContents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

} // namespace kalmentro

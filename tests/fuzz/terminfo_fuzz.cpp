// The reader of compiled terminfo entries on bytes the fuzzer chooses:
// AddressSanitizer stops any read outside them. What follows the standard
// capabilities may refuse an entry (a damaged extended part) but never
// changes them: accepted alone and with more bytes after it, an entry says
// the same both times.
#include "console/posix/terminfo_entry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const unsigned char> entry(data, size);
    const std::optional<kalmentro::TerminfoEntry> read = kalmentro::parseTerminfoEntry(entry);
    if (read) {
        std::vector<unsigned char> followed(entry.begin(), entry.end());
        followed.insert(followed.end(), {0x1e, 0x02, 0xff, 0xff, 0x00});
        const std::optional<kalmentro::TerminfoEntry> readFollowed = kalmentro::parseTerminfoEntry(followed);
        if (readFollowed && readFollowed != read) {
            std::abort();
        }
    }
    return 0;
}

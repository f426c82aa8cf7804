/*
 * Turns a recording into a flat byte stream in an anonymous memory file, and separately counts the
 * plain text in a program's output. Each step becomes a length, followed by its bytes if it is a
 * write, so a reader can walk the stream without an index. The file lives as long as a descriptor
 * or mapping refers to it.
 */
#include "script.h"

#include "replay_format.h"

#include <cerrno>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace kalmentro::bench {

namespace {

constexpr char Esc = 0x1b;

// A key read is a length of 0 and no bytes.
std::string encode(const Recording& recording)
{
    std::string encoded;
    for (const Recording::Step& step : recording.steps) {
        const bool write = step.kind == Recording::Step::Kind::Write;
        const auto length = static_cast<StepLength>(write ? step.bytes.size() : 0);
        encoded.append(reinterpret_cast<const char*>(&length), sizeof length);
        if (write) {
            encoded += step.bytes;
        }
    }
    return encoded;
}

void writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written <= 0) {
            throw std::system_error(errno, std::generic_category(), "writing the baseline's script");
        }
        // A short write leaves the rest in the view for the next pass.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// From an Esc to the end of its sequence: a CSI runs to its final byte.
std::size_t escapeEnd(std::string_view bytes, std::size_t at)
{
    if (at + 1 < bytes.size() && bytes[at + 1] == '[') {
        std::size_t end = at + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) {
            ++end;
        }
        return end + 1;
    }
    return at + 2;
}

} // namespace

// The flag closes this descriptor on exec; a duplicate made with dup2 does not carry it.
ScriptFile::ScriptFile(const Recording& recording) : descriptor_(::memfd_create("kalmentro-bench-script", MFD_CLOEXEC))
{
    if (descriptor_ < 0) {
        throw std::system_error(errno, std::generic_category(), "memfd_create");
    }
    writeAll(descriptor_, encode(recording));
}

ScriptFile::~ScriptFile() { ::close(descriptor_); }

std::size_t plainTextSize(std::string_view written)
{
    std::size_t size = 0;
    for (std::size_t at = 0; at < written.size();) {
        const char byte = written[at];
        if (byte == Esc) {
            at = escapeEnd(written, at);
            continue;
        }
        // "Hi\r\n" gives 4: one for each letter, none for the CR, and two for the LF, which stands
        // for the pair.
        if (byte == '\n') {
            size += 2;
        } else if (byte >= ' ' && byte <= '~') {
            ++size;
        }
        ++at;
    }
    return size;
}

} // namespace kalmentro::bench

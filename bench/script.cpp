#include "script.h"

#include "replay_format.h"

#include <algorithm>
#include <cerrno>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace kalmentro::bench {

namespace {

constexpr char Esc = 0x1b;

bool isWrite(const Step& step) { return step.kind == Step::Kind::Write; }

std::string encode(const Script& script)
{
    std::string encoded;
    for (const Step& step : script.steps) {
        const auto length = static_cast<StepLength>(isWrite(step) ? step.bytes.size() : 0);
        encoded.append(reinterpret_cast<const char*>(&length), sizeof length);
        encoded += step.bytes;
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

std::size_t Script::writeCalls() const
{
    return static_cast<std::size_t>(std::count_if(steps.begin(), steps.end(), isWrite));
}

std::size_t Script::keyReads() const { return steps.size() - writeCalls(); }

std::string Script::written() const
{
    std::string bytes;
    for (const Step& step : steps) {
        bytes += step.bytes;
    }
    return bytes;
}

std::string Script::writtenBeforeFirstKey() const
{
    std::string bytes;
    for (auto step = steps.begin(); step != steps.end() && isWrite(*step); ++step) {
        bytes += step->bytes;
    }
    return bytes;
}

ScriptFile::ScriptFile(const Script& script) : descriptor_(::memfd_create("kalmentro-bench-script", MFD_CLOEXEC))
{
    if (descriptor_ < 0) {
        throw std::system_error(errno, std::generic_category(), "memfd_create");
    }
    writeAll(descriptor_, encode(script));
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

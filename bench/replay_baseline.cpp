// The least a program can do for the same session: the recorded write calls
// with the same bytes, a one-byte read for each key, and the keyboard raw
// while keys are read. Nothing else, so that it sets the physical limit.
#include "replay_format.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using kalmentro::bench::ScriptDescriptor;
using kalmentro::bench::StepLength;

namespace {

// Resumes after a short write: if 4 of 10 bytes go out, the next call gets the remaining 6. An
// interrupted call is repeated unchanged, while any other error, or a write that takes nothing,
// fails.
bool writeAll(const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool readKey()
{
    char key = 0;
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, &key, 1);
        if (count == 1) {
            return true;
        }
        // End of input counts as failure. The count is tested first because errno means something
        // only after a negative result.
        if (count == 0 || errno != EINTR) {
            return false;
        }
    }
}

StepLength lengthAt(const char* at)
{
    StepLength length = 0;
    // A length may follow a payload of any size, so it can sit at an unaligned address; copying
    // the bytes avoids a misaligned load.
    std::memcpy(&length, at, sizeof length);
    return length;
}

// Hops from length to length without touching the payloads. A 5-byte write and then a key put
// lengths at offsets 0 and 9, and the 0 at offset 9 answers true.
bool readsKeys(const char* at, const char* end)
{
    while (at + sizeof(StepLength) <= end) {
        const StepLength length = lengthAt(at);
        if (length == 0) {
            return true;
        }
        at += sizeof length + length;
    }
    return false;
}

} // namespace

int main()
{
    struct stat file {};
    if (::fstat(ScriptDescriptor, &file) != 0 || file.st_size <= 0) {
        return 2;
    }
    const auto size = static_cast<std::size_t>(file.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, ScriptDescriptor, 0);
    if (mapped == MAP_FAILED) {
        return 2;
    }
    const char* at = static_cast<const char*>(mapped);
    const char* const end = at + size;

    termios found{};
    // A script without keys leaves the terminal's settings alone, and so does an input that is not
    // a terminal, where tcgetattr fails.
    const bool raw = readsKeys(at, end) && ::tcgetattr(STDIN_FILENO, &found) == 0;
    if (raw) {
        termios keys = found;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // With ICANON off, these two make read block until one byte is there, with no timeout.
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    bool ok = true;
    while (ok && at + sizeof(StepLength) <= end) {
        const StepLength length = lengthAt(at);
        at += sizeof length;
        ok = length == 0 ? readKey() : writeAll(at, length);
        at += length;
    }
    // Reached after a failed step too, since failure only ends the loop.
    if (raw) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &found);
    }
    return ok ? 0 : 1;
}

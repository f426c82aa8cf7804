#pragma once

#include <cerrno>
#include <poll.h>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace kalmentro {

// Writing to a terminal that may have stopped taking output: its output
// stopped by flow control, or nobody reading it. A write waits there as long
// as the terminal says; the write tick (signals::setTicking) cuts the wait
// short now and then, so that the writer can look at what has come
// meanwhile. Nothing here allocates or calls what a signal handler may not.

// All of the bytes, taken from the front of `bytes` as they go. Each time
// the wait is cut short with bytes left, giveUp(progressed) says whether to
// stop there; progressed is whether the terminal took some since it was last
// asked. False when the bytes are not all written.
template <typename GiveUp>
bool writeAll(int screen, std::string_view& bytes, GiveUp giveUp)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(screen, bytes.data(), bytes.size());
        const int error = errno;
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0 || (error != EINTR && error != EAGAIN)) {
            return false;
        }
        if (bytes.empty()) {
            break;
        }
        if (giveUp(written > 0)) {
            return false;
        }
        if (written < 0 && error == EAGAIN) {
            // A screen that does not block, as some parents leave it: poll
            // waits for room instead, cut short the same way.
            pollfd room{screen, POLLOUT, 0};
            ::poll(&room, 1, -1);
        }
    }
    return true;
}

// Whether the process may change the terminal's output (throw away what it
// has yet to read, resume it): only from the terminal's foreground. From
// elsewhere it would stop the process (SIGTTOU), or touch another job's
// output; and a screen that is no terminal has no such output.
bool inTheForeground(int screen);

// The bytes that give the terminal back, on the way out. A terminal that
// takes none of them for half a second gets its output resumed, where the
// person had stopped it, and a quarter of a second more; then what it has
// yet to read is thrown away and the give-back goes alone, with a quarter
// of a second again. About a second in all, however the terminal stalls.
void writeGiveBack(int screen, std::string_view bytes);

} // namespace kalmentro

/*
 * Starts a program in a pseudo-terminal made by forkpty and feeds what it prints to an emulator,
 * so that tests can wait for text, terminal modes, a stop or an exit. Everything runs on the
 * caller's thread: output is read only while one of the wait methods runs, so the emulator's
 * screen is as fresh as the last wait. The child is held back before exec until the parent has
 * saved the terminal modes.
 */
#include "support/pty_session.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kalmentro::testing {

using Clock = std::chrono::steady_clock;

namespace {

// The binary, after the words of KALMENTRO_TEST_WRAPPER if that is set.
std::vector<std::string> commandLine()
{
    // The wrapper is split at whitespace with no regard for quotes: "valgrind -q" gives three
    // words, the binary last.
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("KALMENTRO_TEST_WRAPPER")) {
        std::istringstream in(wrapper);
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
    }
    words.emplace_back(KALMENTRO_BINARY);
    return words;
}

} // namespace

PtySession::PtySession(int columns, int rows, Keyboard keyboard) : emulator_(Emulator::Theme::Dark, rows, columns)
{
    std::array<int, 2> release{};
    std::array<int, 2> input{-1, -1};
    if (::pipe(release.data()) != 0 || (keyboard == Keyboard::Pipe && ::pipe(input.data()) != 0)) {
        throw std::runtime_error("pipe");
    }
    // The argument pointers point into the strings of command, so command must stay unchanged
    // until exec.
    std::vector<std::string> command = commandLine();
    std::vector<char*> arguments;
    arguments.reserve(command.size() + 1);
    for (std::string& word : command) {
        arguments.push_back(word.data());
    }
    // execvp finds the end of the arguments by this null pointer.
    arguments.push_back(nullptr);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        throw std::runtime_error("forkpty");
    }
    if (pid_ == 0) {
        // Wait until the parent has noted the terminal's modes as found.
        ::close(release[1]);
        if (keyboard == Keyboard::Pipe) {
            ::dup2(input[0], STDIN_FILENO);
            ::close(input[0]);
            ::close(input[1]);
        } else if (keyboard == Keyboard::Null) {
            ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
        }
        char go = 0;
        // Blocks until the parent's byte arrives. The child has closed its own copy of the write
        // end, so a parent that dies first ends the read too.
        [[maybe_unused]] const auto got = ::read(release[0], &go, 1);
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::close(release[0]);
    if (keyboard == Keyboard::Pipe) {
        ::close(input[0]);
        pipe_ = input[1];
    }
    ::tcgetattr(master_, &before_);
    // Sent only after before_ is filled; any earlier and the program could have changed the modes
    // already.
    const char go = 1;
    [[maybe_unused]] const auto sent = ::write(release[1], &go, 1);
    ::close(release[1]);
}

PtySession::~PtySession()
{
    // Without a recorded status the child is killed, even if stopped, and then waited for so that
    // no zombie stays behind.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
    endInput();
}

void PtySession::endInput()
{
    if (pipe_ >= 0) {
        ::close(pipe_);
        // Makes a second call harmless, such as the destructor's, and sends later typing to the
        // terminal.
        pipe_ = -1;
    }
}

void PtySession::type(std::string_view bytes)
{
    const int to = pipe_ >= 0 ? pipe_ : master_;
    // A write may take only part of the bytes, so the rest is offered again; on an error the
    // remainder is dropped silently.
    while (!bytes.empty()) {
        const ssize_t written = ::write(to, bytes.data(), bytes.size());
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PtySession::pump(std::chrono::milliseconds wait)
{
    if (master_ < 0) {
        return;
    }
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) {
        return;
    }
    // One call reads at most 4096 bytes, so longer output needs several rounds.
    std::array<char, 4096> buffer{};
    const ssize_t count = ::read(master_, buffer.data(), buffer.size());
    if (count > 0) {
        emulator_.feed({buffer.data(), static_cast<std::size_t>(count)});
        const std::string replies = emulator_.takeReplies();
        [[maybe_unused]] const auto sent = ::write(master_, replies.data(), replies.size());
    }
}

void PtySession::reap()
{
    int status = 0;
    if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Exit code 3 is kept as 3, while death by SIGKILL (9) becomes 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}

bool PtySession::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero limit.
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        pump(std::chrono::milliseconds(10));
        reap();
    }
    return true;
}

bool PtySession::waitForText(std::string_view text, std::chrono::milliseconds limit)
{
    return waitUntil([&] { return emulator_.text().find(text) != std::string::npos; }, limit);
}

bool PtySession::waitForRawMode()
{
    return waitUntil([this] { return (modesNow().c_lflag & ICANON) == 0; });
}

std::optional<int> PtySession::waitForExit(std::chrono::milliseconds limit)
{
    waitUntil([this] { return status_.has_value(); }, limit);
    // What the program wrote last may still wait in the pseudo-terminal.
    for (int i = 0; i < 5; ++i) {
        pump(std::chrono::milliseconds(1));
    }
    return status_;
}

bool PtySession::waitForStop(std::chrono::milliseconds limit)
{
    bool stopped = false;
    waitUntil(
        [&] {
            int status = 0;
            // WUNTRACED reports stopped children as well; reap does not ask for them, so a stop is
            // left for this call to collect.
            stopped = ::waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_ && WIFSTOPPED(status);
            return stopped;
        },
        limit);
    return stopped;
}

void PtySession::signal(int number) const { ::kill(pid_, number); }

void PtySession::resize(int columns, int rows)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // The emulator takes rows first, unlike this method. The ioctl below makes the kernel send
    // SIGWINCH if the size changed.
    emulator_.resize(rows, columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::hangUp()
{
    ::close(master_);
    // Tells pump and the destructor that the terminal is gone.
    master_ = -1;
}

termios PtySession::modesNow() const
{
    termios modes{};
    ::tcgetattr(master_, &modes);
    return modes;
}

void PtySession::restoreModes() const { ::tcsetattr(master_, TCSANOW, &before_); }

bool sameModes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
        && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

} // namespace kalmentro::testing

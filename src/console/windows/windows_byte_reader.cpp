#include "console/windows/windows_byte_reader.h"

#include <windows.h>

#include <type_traits>

namespace kalmentro {

namespace {

using Outcome = WindowsByteReader::Outcome;
using Result = WindowsByteReader::Result;

Result resultOf(bool succeeded, DWORD count, char byte, DWORD error)
{
    if (succeeded) {
        return {count == 1 ? Outcome::Byte : Outcome::Ended, byte};
    }
    return {error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? Outcome::Ended : Outcome::Failed};
}

Result readOne(HANDLE input)
{
    char byte = 0;
    DWORD count = 0;
    const bool succeeded = ReadFile(input, &byte, 1, &count, nullptr) != FALSE;
    return resultOf(succeeded, count, byte, succeeded ? ERROR_SUCCESS : GetLastError());
}

// A pipe that cannot be peeked (wine's view of a pipe of the host system)
// is read by a thread of its own, asked for one byte at a time. Its read
// cannot be called off: one still pending when the process exits takes a
// byte that arrives before then. Made on first use and never destroyed, as
// its thread may still be waiting in a read when the process exits.
class ThreadedRead {
public:
    static ThreadedRead* instance(HANDLE input)
    {
        static ThreadedRead reader(input);
        static const bool started = reader.start();
        return started ? &reader : nullptr;
    }

    // A byte read on request, or NotYet after asking for one.
    Result take()
    {
        if (!asked_) {
            asked_ = true;
            SetEvent(want_);
            return {Outcome::NotYet};
        }
        if (WaitForSingleObject(done_, 0) != WAIT_OBJECT_0) {
            return {Outcome::NotYet};
        }
        ResetEvent(done_);
        asked_ = false;
        return resultOf(succeeded_, count_, byte_, error_);
    }

    [[nodiscard]] HANDLE done() const { return done_; }

private:
    explicit ThreadedRead(HANDLE input)
        : input_(input), want_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          done_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }

    bool start()
    {
        return want_ != nullptr && done_ != nullptr && CreateThread(nullptr, 0, run, this, 0, nullptr) != nullptr;
    }

    static DWORD WINAPI run(void* self)
    {
        auto& reader = *static_cast<ThreadedRead*>(self);
        while (WaitForSingleObject(reader.want_, INFINITE) == WAIT_OBJECT_0) {
            reader.succeeded_ = ReadFile(reader.input_, &reader.byte_, 1, &reader.count_, nullptr) != FALSE;
            reader.error_ = reader.succeeded_ ? ERROR_SUCCESS : GetLastError();
            SetEvent(reader.done_);
        }
        return 0;
    }

    HANDLE input_;
    HANDLE want_;
    HANDLE done_;
    bool asked_ = false; // the main thread's alone
    // Written by the thread before it sets done_, read after.
    char byte_ = 0;
    DWORD count_ = 0;
    bool succeeded_ = false;
    DWORD error_ = ERROR_SUCCESS;
};
static_assert(std::is_trivially_destructible_v<ThreadedRead>);

} // namespace

WindowsByteReader::WindowsByteReader(void* input) : input_(input), way_(Way::Direct)
{
    switch (GetFileType(input)) {
    case FILE_TYPE_DISK:
    case FILE_TYPE_CHAR:
        way_ = Way::Direct;
        break;
    case FILE_TYPE_PIPE:
        way_ = Way::Peek;
        break;
    default:
        way_ = Way::Thread;
        break;
    }
}

WindowsByteReader::Result WindowsByteReader::read()
{
    switch (way_) {
    case Way::Direct:
        return readDirectly();
    case Way::Peek:
        return peekAndRead();
    case Way::Thread:
        return readOnThread();
    }
    return {Outcome::Failed};
}

void* WindowsByteReader::readable() const
{
    if (way_ != Way::Thread) {
        return nullptr;
    }
    const ThreadedRead* reader = ThreadedRead::instance(input_);
    return reader != nullptr ? reader->done() : nullptr;
}

WindowsByteReader::Result WindowsByteReader::readDirectly() { return readOne(input_); }

WindowsByteReader::Result WindowsByteReader::peekAndRead()
{
    DWORD available = 0;
    if (PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr) != FALSE) {
        return available > 0 ? readOne(input_) : Result{Outcome::NotYet};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
        way_ = Way::Thread;
        return readOnThread();
    }
    return resultOf(false, 0, 0, error);
}

// Without a thread to read on, the read blocks: a control event is then
// seen with the next byte.
WindowsByteReader::Result WindowsByteReader::readOnThread()
{
    ThreadedRead* reader = ThreadedRead::instance(input_);
    return reader != nullptr ? reader->take() : readOne(input_);
}

} // namespace kalmentro

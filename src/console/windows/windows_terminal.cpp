#include "console/windows/windows_terminal.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <vector>

namespace kalmentro {

namespace {

// How often the window's size is looked at while it is too small: a console
// whose screen buffer is larger than its window sends no event when only
// the window changes.
constexpr DWORD SmallWindowCheckMs = 500;

// The wait's timeout until the deadline, rounded up; INFINITE for none.
DWORD millisecondsUntil(std::optional<Deadline> deadline)
{
    if (!deadline) {
        return INFINITE;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INFINITE - 1));
}

KeyRecord plain(const KEY_EVENT_RECORD& record)
{
    return {record.bKeyDown != FALSE,
            record.wRepeatCount,
            record.wVirtualKeyCode,
            record.wVirtualScanCode,
            static_cast<char16_t>(record.uChar.UnicodeChar),
            record.dwControlKeyState};
}

CHAR_INFO cellInfo(char character, std::uint16_t attribute)
{
    CHAR_INFO info{};
    info.Char.UnicodeChar = static_cast<WCHAR>(static_cast<unsigned char>(character));
    info.Attributes = attribute;
    return info;
}

// Standard input that is not a console (a pipe, a file, NUL), read one byte
// at a time by a thread of its own, and only when asked: a pipe cannot be
// waited on, and bytes not needed are left to whoever reads next. Made on
// first use and never destroyed, as its thread may still be waiting in a
// read when the process exits.
class ByteReader {
public:
    static ByteReader* instance()
    {
        static ByteReader reader(GetStdHandle(STD_INPUT_HANDLE));
        static const bool started = reader.start();
        return started ? &reader : nullptr;
    }

    // Asks for the next byte unless asked already; the event is set once the read is done.
    HANDLE request()
    {
        if (!asked_) {
            asked_ = true;
            SetEvent(want_);
        }
        return done_;
    }

    enum class Outcome { Byte, Ended, Failed };
    struct Result {
        Outcome outcome;
        char byte;
    };
    // After the event was set.
    Result take()
    {
        asked_ = false;
        if (succeeded_) {
            return {count_ == 1 ? Outcome::Byte : Outcome::Ended, byte_};
        }
        return {error_ == ERROR_BROKEN_PIPE || error_ == ERROR_HANDLE_EOF ? Outcome::Ended : Outcome::Failed, 0};
    }

private:
    explicit ByteReader(HANDLE input)
        : input_(input), want_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          done_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
    }

    bool start()
    {
        return want_ != nullptr && done_ != nullptr && CreateThread(nullptr, 0, run, this, 0, nullptr) != nullptr;
    }

    static DWORD WINAPI run(void* self)
    {
        auto& reader = *static_cast<ByteReader*>(self);
        for (;;) {
            WaitForSingleObject(reader.want_, INFINITE);
            reader.succeeded_ = ReadFile(reader.input_, &reader.byte_, 1, &reader.count_, nullptr) != FALSE;
            reader.error_ = reader.succeeded_ ? ERROR_SUCCESS : GetLastError();
            SetEvent(reader.done_);
        }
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
static_assert(std::is_trivially_destructible_v<ByteReader>);

std::optional<Event> controlEvent()
{
    if (control::takeBreakRequest()) {
        return Event{Event::Kind::Break};
    }
    if (control::endRequested()) {
        return Event{Event::Kind::Terminate};
    }
    return std::nullopt;
}

} // namespace

WindowsTerminal::~WindowsTerminal() { close(); }

void WindowsTerminal::open(const Screen& model)
{
    model_ = &model;
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    found_ = {};
    DWORD mode = 0;
    inputIsConsole_ = GetConsoleMode(in_, &mode) != FALSE;
    if (inputIsConsole_) {
        found_.input = in_;
        found_.inputMode = mode;
    }
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    CONSOLE_CURSOR_INFO cursor{};
    outputIsConsole_ =
        GetConsoleScreenBufferInfo(out_, &buffer) != FALSE && GetConsoleCursorInfo(out_, &cursor) != FALSE;
    if (outputIsConsole_) {
        found_.output = out_;
        found_.attribute = buffer.wAttributes;
        found_.cursorSize = cursor.dwSize >= 1 && cursor.dwSize <= 100 ? cursor.dwSize : 25;
        found_.cursorVisible = cursor.bVisible != FALSE;
    }
    control::install(found_);
    if (inputIsConsole_) {
        // Key records one at a time, unechoed; Ctrl+C a key like any other
        // (no processed input); window size events. Quick edit and insert
        // mode are left as the user has them.
        SetConsoleMode(in_, ENABLE_WINDOW_INPUT);
    }
}

void WindowsTerminal::close()
{
    if (model_ == nullptr) {
        return;
    }
    giveScreenBack();
    if (inputIsConsole_) {
        SetConsoleMode(in_, found_.inputMode);
    }
    control::givenBack();
    control::uninstall();
    model_ = nullptr;
}

// --- input ------------------------------------------------------------------

std::optional<Key> WindowsTerminal::takeKey()
{
    if (pending_.count > 0) {
        --pending_.count;
        return pending_.key;
    }
    return decoder_.take();
}

Event WindowsTerminal::check()
{
    if (auto event = controlEvent()) {
        return *event;
    }
    // Records ahead of the next key that bring no key are taken now: a
    // window size among them is the event looked for.
    for (INPUT_RECORD record{}; inputIsConsole_;) {
        DWORD count = 0;
        if (PeekConsoleInputW(in_, &record, 1, &count) == FALSE || count == 0
            || (record.EventType == KEY_EVENT && keyPresses(plain(record.Event.KeyEvent)).count > 0)) {
            break;
        }
        ReadConsoleInputW(in_, &record, 1, &count);
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            return {Event::Kind::Resized};
        }
    }
    return {Event::Kind::TimedOut};
}

// Records are read one at a time and only when no key is waiting: keys
// typed after the last answer belong to whatever reads the console next.
Event WindowsTerminal::next(std::optional<Deadline> deadline)
{
    for (;;) {
        if (auto event = controlEvent()) {
            return *event;
        }
        if (auto key = takeKey()) {
            return {Event::Kind::Key, *key};
        }
        if (auto event = waitAndRead(deadline)) {
            return *event;
        }
    }
}

// Waits for input, a control event, the end of an Esc wait, a look at a
// small window or the deadline; what is read goes to the keys waiting. An
// event when the wait ends in one.
std::optional<Event> WindowsTerminal::waitAndRead(std::optional<Deadline> deadline)
{
    ByteReader* reader = inputIsConsole_ ? nullptr : ByteReader::instance();
    if (!inputIsConsole_ && reader == nullptr) {
        return Event{Event::Kind::Lost};
    }
    const DWORD untilDeadline = millisecondsUntil(deadline);
    DWORD timeout = untilDeadline;
    const bool escapeWait = decoder_.incomplete();
    if (escapeWait) {
        timeout = std::min<DWORD>(timeout, static_cast<DWORD>(EscapeTimeout.count()));
    }
    // Against the size the console last asked for: a change of the window
    // alone brings no record, and may have come before this wait.
    const WindowSize sizeBefore = toldSize_;
    const bool smallWindow = sizeBefore.columns < ScreenColumns || sizeBefore.rows < ScreenRows;
    if (smallWindow) {
        timeout = std::min(timeout, SmallWindowCheckMs);
    }
    const std::array<HANDLE, 2> watched{control::wakeEvent(), inputIsConsole_ ? in_ : reader->request()};
    const DWORD ready = WaitForMultipleObjects(watched.size(), watched.data(), FALSE, timeout);
    if (ready == WAIT_OBJECT_0) {
        return std::nullopt; // the caller looks at the control events
    }
    if (ready == WAIT_OBJECT_0 + 1) {
        return inputIsConsole_ ? readRecord() : readByte();
    }
    if (ready != WAIT_TIMEOUT) {
        return Event{Event::Kind::Lost};
    }
    if (escapeWait && timeout == static_cast<DWORD>(EscapeTimeout.count())) {
        decoder_.timeOut();
        return std::nullopt;
    }
    if (smallWindow && timeout == SmallWindowCheckMs) {
        const WindowSize size = visibleWindow();
        if (size.columns != sizeBefore.columns || size.rows != sizeBefore.rows) {
            return Event{Event::Kind::Resized};
        }
    }
    return timeout == untilDeadline ? std::optional{Event{Event::Kind::TimedOut}} : std::nullopt;
}

std::optional<Event> WindowsTerminal::readRecord()
{
    DWORD available = 0;
    if (GetNumberOfConsoleInputEvents(in_, &available) == FALSE) {
        return Event{Event::Kind::Lost};
    }
    INPUT_RECORD record{};
    DWORD count = 0;
    if (available == 0) {
        return std::nullopt;
    }
    if (ReadConsoleInputW(in_, &record, 1, &count) == FALSE) {
        return Event{Event::Kind::Lost};
    }
    if (count == 1 && record.EventType == KEY_EVENT) {
        pending_ = keyPresses(plain(record.Event.KeyEvent));
    } else if (count == 1 && record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        return Event{Event::Kind::Resized};
    }
    return std::nullopt;
}

std::optional<Event> WindowsTerminal::readByte()
{
    const ByteReader::Result result = ByteReader::instance()->take();
    switch (result.outcome) {
    case ByteReader::Outcome::Byte:
        decoder_.feed(result.byte);
        return std::nullopt;
    case ByteReader::Outcome::Ended:
        if (!decoder_.incomplete()) {
            return Event{Event::Kind::InputEnded};
        }
        decoder_.timeOut(); // the last key ends with the input
        return std::nullopt;
    case ByteReader::Outcome::Failed:
        break;
    }
    return Event{Event::Kind::Lost};
}

void WindowsTerminal::discardInput()
{
    pending_ = {};
    decoder_.clear();
    if (inputIsConsole_) {
        FlushConsoleInputBuffer(in_);
    }
}

WindowSize WindowsTerminal::windowSize()
{
    toldSize_ = visibleWindow();
    return toldSize_;
}

WindowSize WindowsTerminal::visibleWindow() const
{
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    if (outputIsConsole_ && GetConsoleScreenBufferInfo(out_, &buffer) != FALSE) {
        return {buffer.srWindow.Right - buffer.srWindow.Left + 1, buffer.srWindow.Bottom - buffer.srWindow.Top + 1};
    }
    return {ScreenColumns, ScreenRows}; // not a console
}

// --- output -----------------------------------------------------------------

// The 80x25 goes to the top-left of the window as it is now.
void WindowsTerminal::takeScreen()
{
    screenTaken_ = true;
    if (!outputIsConsole_) {
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    if (GetConsoleScreenBufferInfo(out_, &buffer) != FALSE) {
        origin_ = {buffer.srWindow.Left, buffer.srWindow.Top};
    }
    // What the console fills in by itself, such as a buffer made larger, stands on black too.
    SetConsoleTextAttribute(out_, attributeOf(TextColor::LightGrey));
    cursorAt_.reset();
    cursorShown_.reset();
}

void WindowsTerminal::giveScreenBack()
{
    if (!screenTaken_) {
        return;
    }
    if (!outputIsConsole_) {
        screenTaken_ = false;
        encoder_.close(*model_);
        flushBytes(); // nothing more to do if the output has gone
        return;
    }
    flushCells();
    const Position at = model_->position();
    SetConsoleCursorPosition(
        out_, {static_cast<SHORT>(origin_.column + at.column - 1), static_cast<SHORT>(origin_.row + at.row - 1)});
    const CONSOLE_CURSOR_INFO cursor{found_.cursorSize, found_.cursorVisible ? TRUE : FALSE};
    SetConsoleCursorInfo(out_, &cursor);
    SetConsoleTextAttribute(out_, found_.attribute);
    screenTaken_ = false;
}

void WindowsTerminal::show(const ScreenChange& change)
{
    if (change.kind == ScreenChange::Kind::Taken) {
        takeScreen();
    }
    if (outputIsConsole_) {
        cells_.show(*model_, change);
    } else {
        encoder_.show(*model_, change);
    }
}

void WindowsTerminal::redraw()
{
    takeScreen();
    if (outputIsConsole_) {
        cells_.all();
    } else {
        encoder_.redraw(*model_);
    }
}

void WindowsTerminal::showMessage(std::string_view text)
{
    if (!outputIsConsole_) {
        encoder_.message(text);
        return;
    }
    // The window alone, blank, with the text from its top-left, wrapped at its width.
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    if (GetConsoleScreenBufferInfo(out_, &buffer) == FALSE) {
        messageFailed_ = true;
        return;
    }
    const SMALL_RECT window = buffer.srWindow;
    const std::size_t width = static_cast<std::size_t>(window.Right - window.Left) + 1;
    std::wstring line;
    for (SHORT row = window.Top; row <= window.Bottom; ++row) {
        const std::size_t start = static_cast<std::size_t>(row - window.Top) * width;
        const std::string_view piece = start < text.size() ? text.substr(start, width) : std::string_view{};
        line.assign(piece.begin(), piece.end());
        line.resize(width, L' ');
        DWORD done = 0;
        const COORD at{window.Left, row};
        const auto length = static_cast<DWORD>(width);
        messageFailed_ = messageFailed_ || WriteConsoleOutputCharacterW(out_, line.data(), length, at, &done) == FALSE
            || FillConsoleOutputAttribute(out_, attributeOf(TextColor::LightGrey), length, at, &done) == FALSE;
    }
}

bool WindowsTerminal::flush()
{
    if (!outputIsConsole_) {
        return flushBytes();
    }
    const bool shown = flushCells() && flushCursor() && !messageFailed_;
    messageFailed_ = false;
    return shown;
}

bool WindowsTerminal::flushCells()
{
    if (!screenTaken_) {
        cells_.clear();
        return true;
    }
    bool shown = true;
    const auto left = origin_.column;
    const auto top = origin_.row;
    for (const CellUpdates::Scroll& scroll : cells_.scrolls()) {
        const SMALL_RECT source{left, static_cast<SHORT>(top + 1), static_cast<SHORT>(left + ScreenColumns - 1),
                                static_cast<SHORT>(top + ScrollAreaRows - 1)};
        const SMALL_RECT clip{left, top, static_cast<SHORT>(left + ScreenColumns - 1),
                              static_cast<SHORT>(top + ScrollAreaRows - 1)};
        const CHAR_INFO fill = cellInfo(' ', scroll.fill);
        shown = shown && ScrollConsoleScreenBufferW(out_, &source, &clip, {left, top}, &fill) != FALSE;
    }
    std::vector<CHAR_INFO> cells;
    for (const CellUpdates::Area& area : cells_.areas()) {
        cells.clear();
        for (int row = area.top; row <= area.bottom; ++row) {
            for (int column = area.left; column <= area.right; ++column) {
                const Cell& cell = model_->cell({row, column});
                cells.push_back(cellInfo(cell.character, attributeOf(cell.color)));
            }
        }
        const COORD size{static_cast<SHORT>(area.right - area.left + 1),
                         static_cast<SHORT>(area.bottom - area.top + 1)};
        SMALL_RECT region{static_cast<SHORT>(left + area.left - 1), static_cast<SHORT>(top + area.top - 1),
                          static_cast<SHORT>(left + area.right - 1), static_cast<SHORT>(top + area.bottom - 1)};
        shown = shown && WriteConsoleOutputW(out_, cells.data(), size, {0, 0}, &region) != FALSE;
    }
    cells_.clear();
    return shown;
}

bool WindowsTerminal::flushCursor()
{
    if (!screenTaken_) {
        return true;
    }
    bool shown = true;
    const Position at = model_->position();
    if (cursorAt_ != at) {
        shown = SetConsoleCursorPosition(
                    out_,
                    {static_cast<SHORT>(origin_.column + at.column - 1), static_cast<SHORT>(origin_.row + at.row - 1)})
            != FALSE;
        cursorAt_ = at;
    }
    if (cursorShown_ != model_->cursorVisible()) {
        const CONSOLE_CURSOR_INFO cursor{found_.cursorSize, model_->cursorVisible() ? TRUE : FALSE};
        shown = shown && SetConsoleCursorInfo(out_, &cursor) != FALSE;
        cursorShown_ = model_->cursorVisible();
    }
    return shown;
}

// Writes all of the bytes; false when the output cannot take them.
bool WindowsTerminal::flushBytes()
{
    std::string_view bytes = encoder_.bytes();
    bool written = true;
    while (written && !bytes.empty()) {
        DWORD count = 0;
        written =
            WriteFile(out_, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) != FALSE && count > 0;
        bytes.remove_prefix(std::min<std::size_t>(count, bytes.size()));
    }
    encoder_.clearBytes();
    return written;
}

} // namespace kalmentro

#include "console/windows/windows_terminal.h"

#include "console/vt/next_event.h"
#include "console/windows/windows_closing.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace kalmentro {

namespace {

// The longest a wait lasts before the console is looked at again: one whose
// screen buffer is larger than its window sends no event when only the
// window changes, and wine's console host stops reading its terminal after
// an end of text (Ctrl+C with the terminal's signals off) until it is next
// asked for input.
constexpr DWORD LookAroundMs = 500;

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

// What could not be put back as it was found is said on standard error.
void sayNotGivenBack(const char* what)
{
    std::fprintf(stderr, "kalmentro: the console's %s could not be given back (error %lu)\n", what, GetLastError());
}

} // namespace

WindowsTerminal::~WindowsTerminal() { close(); }

void WindowsTerminal::open(const Screen& model)
{
    model_ = &model;
    endedBy_.reset();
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
        // mode are left as the user has them. A console that refuses the
        // mode still gives its records as they come, with nothing to give back.
        modeTaken_ = SetConsoleMode(in_, ENABLE_WINDOW_INPUT) != FALSE;
    } else {
        bytes_.emplace(in_);
    }
    knownSize_ = windowSize();
}

void WindowsTerminal::close()
{
    if (model_ == nullptr) {
        return;
    }
    giveScreenBack();
    waitForAKeyBeforeTheWindowCloses();
    if (modeTaken_ && SetConsoleMode(in_, found_.inputMode) == FALSE) {
        sayNotGivenBack("input mode");
    }
    modeTaken_ = false;
    control::givenBack();
    control::uninstall();
    bytes_.reset();
    model_ = nullptr;
}

// Where the console's window would close with the program, its last screen
// stays up until a key is pressed, a break comes or the window is closed.
void WindowsTerminal::waitForAKeyBeforeTheWindowCloses()
{
    std::array<DWORD, 2> processes{};
    const DWORD attached = GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size()));
    if (!waitsForAKey({attached, endedBy_, inputIsConsole_, outputIsConsole_})) {
        return;
    }
    std::wstring found(MAX_PATH, L'\0');
    found.resize(GetConsoleTitleW(found.data(), static_cast<DWORD>(found.size())));
    if (SetConsoleTitleW(std::wstring(EndedTitle).c_str()) == FALSE) {
        return; // with nothing to say how the window closes, it closes now
    }
    // Keys typed ahead would close the window before its screen is read.
    FlushConsoleInputBuffer(in_);
    for (bool waiting = true; waiting && !controlEvent();) {
        const HANDLE wake = control::wakeEvent();
        const std::array<HANDLE, 2> watched{in_, wake};
        const DWORD ready = WaitForMultipleObjects(wake != nullptr ? 2 : 1, watched.data(), FALSE, LookAroundMs);
        INPUT_RECORD record{};
        DWORD count = 0;
        if (ready == WAIT_OBJECT_0) {
            waiting = ReadConsoleInputW(in_, &record, 1, &count) != FALSE
                && !(count == 1 && record.EventType == KEY_EVENT && keyPresses(plain(record.Event.KeyEvent)).count > 0);
        } else if (ready == WAIT_TIMEOUT) {
            waiting = PeekConsoleInputW(in_, &record, 1, &count) != FALSE; // and wine's host reads again
        } else {
            waiting = ready == WAIT_OBJECT_0 + 1;
        }
    }
    // Empty too: wine's console has no title until one is set.
    if (SetConsoleTitleW(found.c_str()) == FALSE) {
        sayNotGivenBack("title");
    }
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

// The events that end the run: the first is kept for close.
std::optional<Event> WindowsTerminal::noted(std::optional<Event> event)
{
    if (!event) {
        return event;
    }
    switch (event->kind) {
    case Event::Kind::Break:
    case Event::Kind::Terminate:
    case Event::Kind::InputEnded:
    case Event::Kind::Lost:
        endedBy_ = endedBy_.value_or(event->kind);
        break;
    default:
        break;
    }
    return event;
}

std::optional<Event> WindowsTerminal::check()
{
    if (auto event = controlEvent()) {
        return noted(*event);
    }
    // Records ahead of the next key that bring no key are taken now: a
    // window size among them is the event looked for.
    for (INPUT_RECORD record{}; inputIsConsole_;) {
        DWORD count = 0;
        if (PeekConsoleInputW(in_, &record, 1, &count) == FALSE || count == 0
            || (record.EventType == KEY_EVENT && keyPresses(plain(record.Event.KeyEvent)).count > 0)) {
            break;
        }
        if (ReadConsoleInputW(in_, &record, 1, &count) == FALSE) {
            return noted(Event{Event::Kind::Lost});
        }
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            knownSize_ = windowSize();
            return noted(Event{Event::Kind::Resized});
        }
    }
    if (auto event = lookAround()) {
        return noted(*event);
    }
    return std::nullopt;
}

// Records are read one at a time and only when no key is waiting: keys
// typed after the last answer belong to whatever reads the console next.
Event WindowsTerminal::next()
{
    return nextEvent([this] { return noted(controlEvent()); }, [this] { return takeKey(); },
                     [this] { return noted(waitAndRead()); });
}

// Waits for input, a control event, the end of an Esc wait or a look at the
// console; what is read goes to the keys waiting. An event when the wait ends
// in one.
std::optional<Event> WindowsTerminal::waitAndRead()
{
    if (bytes_) {
        const WindowsByteReader::Result result = bytes_->read();
        if (result.outcome != WindowsByteReader::Outcome::NotYet) {
            return takeByte(result);
        }
    }
    DWORD timeout = LookAroundMs;
    if (const int escapeLeft = escapeWait_.millisecondsLeft(decoder_, EscapeWait::steadyNow()); escapeLeft >= 0) {
        timeout = std::min(timeout, static_cast<DWORD>(escapeLeft));
    }
    const HANDLE input = inputIsConsole_ ? in_ : bytes_->readable();
    if (input == nullptr) {
        timeout = std::min<DWORD>(timeout, WindowsByteReader::LookAgainMs);
    }
    std::array<HANDLE, 2> watched{};
    DWORD count = 0;
    for (const HANDLE handle : {input, control::wakeEvent()}) {
        if (handle != nullptr) {
            watched.at(count++) = handle;
        }
    }
    DWORD ready = WAIT_TIMEOUT;
    if (count > 0) {
        ready = WaitForMultipleObjects(count, watched.data(), FALSE, timeout);
    } else {
        Sleep(timeout);
    }
    if (ready == WAIT_OBJECT_0 && input != nullptr) {
        return inputIsConsole_ ? readRecord() : std::nullopt; // a byte is taken on the way round
    }
    if (ready < WAIT_OBJECT_0 + count) {
        return std::nullopt; // the caller looks at the control events
    }
    if (ready != WAIT_TIMEOUT) {
        return Event{Event::Kind::Lost};
    }
    if (escapeWait_.millisecondsLeft(decoder_, EscapeWait::steadyNow()) == 0) {
        escapeWait_.endIfOver(decoder_, EscapeWait::steadyNow());
        return std::nullopt;
    }
    if (auto event = lookAround()) {
        return event;
    }
    return std::nullopt;
}

// What no event tells: the window's size changed, and a console that can no
// longer be asked for input.
std::optional<Event> WindowsTerminal::lookAround()
{
    INPUT_RECORD record{};
    DWORD available = 0;
    if (inputIsConsole_ && PeekConsoleInputW(in_, &record, 1, &available) == FALSE) {
        return Event{Event::Kind::Lost};
    }
    const WindowSize size = windowSize();
    if (size.columns != knownSize_.columns || size.rows != knownSize_.rows) {
        knownSize_ = size;
        return Event{Event::Kind::Resized};
    }
    return std::nullopt;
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
        knownSize_ = windowSize();
        return Event{Event::Kind::Resized};
    }
    return std::nullopt;
}

std::optional<Event> WindowsTerminal::takeByte(WindowsByteReader::Result result)
{
    switch (result.outcome) {
    case WindowsByteReader::Outcome::Byte:
        escapeWait_.feed(decoder_, result.byte, EscapeWait::steadyNow());
        return std::nullopt;
    case WindowsByteReader::Outcome::Ended:
        return endOfInput(decoder_);
    case WindowsByteReader::Outcome::Failed:
    case WindowsByteReader::Outcome::NotYet:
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
    knownSize_ = windowSize();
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
        encoder_.close(model_->position());
        flushBytes(); // nothing more to do if the output has gone
        return;
    }
    flushCells();
    // Best effort: in a buffer made smaller than the model the cursor stays where it is.
    const Position at = model_->position();
    SetConsoleCursorPosition(
        out_, {static_cast<SHORT>(origin_.column + at.column - 1), static_cast<SHORT>(origin_.row + at.row - 1)});
    const CONSOLE_CURSOR_INFO cursor{found_.cursorSize, found_.cursorVisible ? TRUE : FALSE};
    if (SetConsoleCursorInfo(out_, &cursor) == FALSE) {
        sayNotGivenBack("cursor");
    }
    if (SetConsoleTextAttribute(out_, found_.attribute) == FALSE) {
        sayNotGivenBack("colours");
    }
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
    knownSize_ = {window.Right - window.Left + 1, window.Bottom - window.Top + 1};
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
    bool shown = false;
    if (outputIsConsole_) {
        shown = flushCells() && flushCursor() && !messageFailed_;
        messageFailed_ = false;
    } else {
        shown = flushBytes();
    }
    if (!shown) {
        noted(Event{Event::Kind::Lost});
    }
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

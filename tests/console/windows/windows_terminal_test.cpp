// The Windows terminal in-process, on the console wine gives a program run
// in a pseudo-terminal: key records put into the program's own input queue,
// console operations run, and every cell, attribute and the cursor read back
// and compared with the screen model.
#include "console/console.h"
#include "console/run_ended.h"
#include "console/windows/windows_terminal.h"
#include "kit/run_keys.h"
#include "mainsequence/main_sequence.h"
#include "opening/opening.h"
#include "questionnaire/contents.h"
#include "questionnaire/run_section.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using namespace std::chrono_literals;

// The handle is looked up at every call and not kept, so the helpers follow a standard handle
// replaced with SetStdHandle, as main does for output and PipedKeysTest for input.
HANDLE input() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

INPUT_RECORD keyEvent(const KeyRecord& key)
{
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = key.keyDown ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = key.repeatCount;
    record.Event.KeyEvent.wVirtualKeyCode = key.virtualKeyCode;
    record.Event.KeyEvent.wVirtualScanCode = key.virtualScanCode;
    record.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(key.character);
    record.Event.KeyEvent.dwControlKeyState = key.controlKeyState;
    return record;
}

// Only the record is made and the console keeps its size: a test can report a window change on a
// window that is still 80x25.
INPUT_RECORD sizeEvent(SHORT columns, SHORT rows)
{
    INPUT_RECORD record{};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize = {columns, rows};
    return record;
}

// A failed ASSERT returns from this helper only. The test is marked as failed but goes on, and may
// then wait for a key that never came.
void put(const std::vector<INPUT_RECORD>& records)
{
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(input(), records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
}

// Each key pressed and released, as a keyboard sends it: a letter by its key
// and character, '\r' as Enter, '\b' as Backspace, '\x1b' as Esc.
std::vector<INPUT_RECORD> typed(std::string_view keys)
{
    std::vector<INPUT_RECORD> records;
    for (const char c : keys) {
        // A letter's virtual key code is its capital: 'a' gives key code 'A' with character 'a'.
        // The cast to unsigned char is needed because toupper is undefined for negative values.
        KeyRecord key{true,
                      1,
                      static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(c))),
                      0,
                      static_cast<char16_t>(c),
                      0};
        // Only the key code is replaced here; the character stays the control character itself, so
        // Enter carries both vk::Return and '\r'.
        if (c == '\r') {
            key.virtualKeyCode = vk::Return;
        } else if (c == '\b') {
            key.virtualKeyCode = vk::Back;
        } else if (c == '\x1b') {
            key.virtualKeyCode = vk::Escape;
        } else if (c == ' ') {
            key.virtualKeyCode = vk::Space;
        }
        records.push_back(keyEvent(key));
        // The release is the same record with keyDown cleared, so "ab" makes four records: a down,
        // a up, b down, b up.
        key.keyDown = false;
        records.push_back(keyEvent(key));
    }
    return records;
}

// The area counts from 0 and includes both edges, hence the + 1: {0, 3, 79, 3} is 80 cells by 1.
// It is taken by value because ReadConsoleOutputW writes the rectangle it really read back into
// it.
std::vector<CHAR_INFO> readCells(SMALL_RECT area)
{
    const COORD size{static_cast<SHORT>(area.Right - area.Left + 1), static_cast<SHORT>(area.Bottom - area.Top + 1)};
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(size.X) * static_cast<std::size_t>(size.Y));
    EXPECT_TRUE(ReadConsoleOutputW(output(), cells.data(), size, {0, 0}, &area));
    return cells;
}

// Rows count from 1 here, as in the model, and from 0 in the console. A width below 80 is for a
// buffer that has been made narrower.
std::string consoleRow(int row, int width = ScreenColumns)
{
    const std::vector<CHAR_INFO> cells =
        readCells({0, static_cast<SHORT>(row - 1), static_cast<SHORT>(width - 1), static_cast<SHORT>(row - 1)});
    std::string text;
    for (const CHAR_INFO& cell : cells) {
        text += static_cast<char>(cell.Char.UnicodeChar);
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the row reads as empty.
    return text.erase(text.find_last_not_of(' ') + 1);
}

enum class Cursor { Compared, Ignored };

// Every cell of the top-left 80x25 with its attribute, and the cursor, as
// the model has them.
void expectConsoleShows(const Screen& model, Cursor cursorToo = Cursor::Compared)
{
    const std::vector<CHAR_INFO> cells = readCells({0, 0, ScreenColumns - 1, ScreenRows - 1});
    int wrong = 0;
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            // The cells lie row after row: row 2, column 1 is at index (2 - 1) * 80 + 1 - 1 = 80.
            const CHAR_INFO& shown = cells[static_cast<std::size_t>((row - 1) * ScreenColumns + column - 1)];
            const Cell& cell = model.cell({row, column});
            if (shown.Char.UnicodeChar != static_cast<WCHAR>(cell.character)
                || shown.Attributes != attributeOf(cell.color)) {
                ADD_FAILURE() << "row " << row << ", column " << column << ": '"
                              << static_cast<char>(shown.Char.UnicodeChar) << "' in " << shown.Attributes
                              << ", the model has '" << cell.character << "' in " << attributeOf(cell.color);
                // Five wrong cells are enough to see what happened; a wholly wrong screen would
                // otherwise report 2000. The cursor is then not compared either.
                if (++wrong == 5) {
                    return;
                }
            }
        }
    }
    if (cursorToo == Cursor::Ignored) {
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    CONSOLE_CURSOR_INFO cursor{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(output(), &buffer));
    ASSERT_TRUE(GetConsoleCursorInfo(output(), &cursor));
    // The console counts the cursor's place from 0 and the model from 1.
    EXPECT_EQ(buffer.dwCursorPosition.Y + 1, model.position().row);
    EXPECT_EQ(buffer.dwCursorPosition.X + 1, model.position().column);
    EXPECT_EQ(cursor.bVisible != FALSE, model.cursorVisible());
}

// Trailing blanks are cut just as consoleRow cuts them, so the two results can be compared as
// strings.
std::string modelRow(const Screen& model, int row)
{
    std::string text;
    for (int column = 1; column <= ScreenColumns; ++column) {
        text += model.cell({row, column}).character;
    }
    return text.erase(text.find_last_not_of(' ') + 1);
}

void setConsoleSize(SHORT columns, SHORT rows)
{
    // The buffer may not be smaller than the window, nor the window larger than the buffer.
    const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    // The window is set twice so that one order serves both directions. Going down to 70x20, this
    // call shrinks the window so that the buffer can follow. Going up to 80x25, it asks for more
    // than the buffer holds, and the call after the buffer has grown does the work. One call may
    // thus fail in normal use, so the results are not checked.
    SetConsoleWindowInfo(output(), TRUE, &window);
    SetConsoleScreenBufferSize(output(), {columns, rows});
    SetConsoleWindowInfo(output(), TRUE, &window);
}

// Each test starts on an 80x25 console with an empty input queue, and leaves
// the console as it found it.
class WindowsTerminalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GetConsoleMode fails on a handle that is not a console, so saving the mode also tests
        // for one.
        ASSERT_TRUE(GetConsoleMode(input(), &inputMode_)) << "no console: run the tests in a pseudo-terminal";
        ASSERT_TRUE(GetConsoleCursorInfo(output(), &cursor_));
        setConsoleSize(ScreenColumns, ScreenRows);
        FlushConsoleInputBuffer(input());
    }

    void TearDown() override
    {
        // The terminal is closed before the saved settings go back, so nothing it restores on
        // closing can overwrite them.
        terminal.close();
        SetConsoleMode(input(), inputMode_);
        SetConsoleCursorInfo(output(), &cursor_);
        SetConsoleTextAttribute(output(), 0x07);
        FlushConsoleInputBuffer(input());
    }

    // The events the terminal gives for what is in the queue, up to a key
    // put after it.
    std::vector<Event> events()
    {
        // The terminal's next() waits for a key, so a '9' is queued last to make sure the loop
        // ends. The marker is taken but not returned, which means a test that uses this must not
        // send a '9' of its own.
        constexpr Key End{Key::Kind::Character, '9'};
        put(typed("9"));
        std::vector<Event> seen;
        // The kind is tested as well as the key, since an event that is not a key also has a key
        // field. The limit of 100 ends the loop if events keep coming without the marker.
        for (Event event = terminal.next(); !(event.kind == Event::Kind::Key && event.key == End) && seen.size() < 100;
             event = terminal.next()) {
            seen.push_back(event);
        }
        return seen;
    }

    WindowsTerminal terminal;
    // For the tests that open the terminal directly; those that build a Console compare with
    // console.screen().
    Screen model;

private:
    DWORD inputMode_ = 0;
    CONSOLE_CURSOR_INFO cursor_{};
};

TEST_F(WindowsTerminalTest, TheTitleScreenInItsColours)
{
    // The title ends in a pause for a key. The key is queued beforehand because nobody is there to
    // press one once showTitle waits.
    put(typed("x"));
    Console console(terminal);
    console.open();
    showTitle(console);
    // Checked against literal text first: a blank console that agreed with a blank model would
    // otherwise pass.
    ASSERT_EQ(consoleRow(4), "                            KALMENTRO");
    expectConsoleShows(console.screen());
}

TEST_F(WindowsTerminalTest, SectionOneWithARejectedAnswerAskedAgain)
{
    // The 'x' is the answer that is rejected, and the 'a' answers the question when it is asked
    // again.
    put(typed("x\ra\r"));
    Console console(terminal);
    console.open();
    RunVariables run{};
    runSection(console, run, Sections[0]);
    // The answer is stored as a capital, while the screen keeps the 'a' as it was typed.
    EXPECT_EQ(run.currentAnswer, "A");
    // Shown again after the rejected answer: the accepted one stands under the prompt.
    const std::string prompt(Sections[0].prompt);
    // Enter has moved the cursor to the next line, so the answer stands one row above it.
    EXPECT_EQ(consoleRow(console.screen().position().row - 1), prompt + "a");
    expectConsoleShows(console.screen());
}

TEST_F(WindowsTerminalTest, AWrappedAndScrolledLineEditedInPlace)
{
    std::string keys(100, 'w');
    keys += "\b\b\b";
    put(typed(keys));
    // Left takes a character off the line as Backspace does: 100 typed, less 3 Backspaces, less
    // this one, leaves the 96 expected below.
    put({keyEvent({true, 1, vk::Left, 0, 0, keystate::Enhanced})});
    put(typed("\r"));
    Console console(terminal);
    console.open();
    console.clearScreen();
    // Thirty lines on 25 rows make the screen scroll, and the alternating colours show whether
    // attributes move along with the text.
    for (int line = 1; line <= 30; ++line) {
        console.setForeground(line % 2 == 0 ? TextColor::Yellow : TextColor::LightGrey);
        console.printLine("line " + std::to_string(line));
    }
    // The 70 dashes and the '>' fill 71 columns, so 100 typed characters reach 171, which is two
    // full rows and 11 columns of a third. The line wraps twice, and the erasing happens on its
    // last row.
    console.printText(std::string(70, '-'));
    EXPECT_EQ(console.readLine(">"), std::string(96, 'w'));
    // Makes sure that the top row still holds one of the scrolled lines, so that the next
    // comparison is not between two blank rows.
    ASSERT_TRUE(modelRow(console.screen(), 1).starts_with("line "));
    ASSERT_EQ(consoleRow(1), modelRow(console.screen(), 1));
    expectConsoleShows(console.screen());
}

TEST_F(WindowsTerminalTest, ARedrawPutsBackWhateverElseWasWritten)
{
    put(typed("y"));
    Console console(terminal);
    console.open();
    showTitle(console);
    const std::vector<CHAR_INFO> scribble(static_cast<std::size_t>(ScreenColumns) * ScreenRows,
                                          CHAR_INFO{{L'#'}, 0x1f});
    SMALL_RECT area{0, 0, ScreenColumns - 1, ScreenRows - 1};
    // Written straight to the console, without the terminal knowing. A redraw that sent only what
    // had changed in the model would leave the '#' signs standing.
    ASSERT_TRUE(WriteConsoleOutputW(output(), scribble.data(), {ScreenColumns, ScreenRows}, {0, 0}, &area));
    terminal.redraw();
    ASSERT_TRUE(terminal.flush());
    expectConsoleShows(console.screen());
}

TEST_F(WindowsTerminalTest, CloseGivesBackEveryModeAndLeavesTheScreen)
{
    // The cursor size, the attribute and the input mode are set to values unlike the usual ones,
    // so a close that put back fixed defaults instead of what it found would fail.
    const CONSOLE_CURSOR_INFO foundCursor{60, TRUE};
    ASSERT_TRUE(SetConsoleCursorInfo(output(), &foundCursor));
    ASSERT_TRUE(SetConsoleTextAttribute(output(), 0x1e));
    constexpr DWORD FoundMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT;
    ASSERT_TRUE(SetConsoleMode(input(), FoundMode));
    DWORD foundOutputMode = 0;
    ASSERT_TRUE(GetConsoleMode(output(), &foundOutputMode));
    // The 'z' ends the title's pause; the 'a' and Enter answer the readLine further down.
    put(typed("za\r"));
    Console console(terminal);
    console.open();
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(input(), &mode));
    // These four were all switched on above, so finding them off proves that opening cleared them.
    // Window input has to be on for size events to reach the queue.
    EXPECT_EQ(mode & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT), 0U);
    EXPECT_NE(mode & ENABLE_WINDOW_INPUT, 0U);
    showTitle(console);
    console.printText("answer:");
    EXPECT_EQ(console.readLine(" "), "a");
    console.close();

    ASSERT_TRUE(GetConsoleMode(input(), &mode));
    EXPECT_EQ(mode, FoundMode);
    ASSERT_TRUE(GetConsoleMode(output(), &mode));
    EXPECT_EQ(mode, foundOutputMode);
    CONSOLE_CURSOR_INFO cursor{};
    ASSERT_TRUE(GetConsoleCursorInfo(output(), &cursor));
    EXPECT_EQ(cursor.dwSize, 60U);
    EXPECT_TRUE(cursor.bVisible);
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(output(), &buffer));
    EXPECT_EQ(buffer.wAttributes, 0x1e);
    // The cursor's place is not put back: it stays where the run ended, so later output does not
    // write over the run's last screen.
    EXPECT_EQ(buffer.dwCursorPosition.Y + 1, console.screen().position().row);
    EXPECT_EQ(buffer.dwCursorPosition.X + 1, console.screen().position().column);
    // What the run showed stays.
    expectConsoleShows(console.screen(), Cursor::Ignored);
    // A find result of 0 means that the row begins with the text: "answer:", the prompt " " and
    // the typed "a".
    EXPECT_EQ(consoleRow(console.screen().position().row - 1).find("answer: a"), 0U);
}

// A process that dies with the console taken gives it back first: the
// tests' own exe, run again as a child on the same console.
struct CrashCase {
    const char* name;
    // Passed on the child's command line, where main compares it with the same two words.
    const wchar_t* argument;
};

class CrashTest : public WindowsTerminalTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashTest, TheConsoleIsGivenBackBeforeTheProcessDies)
{
    const CONSOLE_CURSOR_INFO foundCursor{30, TRUE};
    ASSERT_TRUE(SetConsoleCursorInfo(output(), &foundCursor));
    ASSERT_TRUE(SetConsoleTextAttribute(output(), 0x07));
    DWORD foundMode = 0;
    ASSERT_TRUE(GetConsoleMode(input(), &foundMode));

    std::wstring self(MAX_PATH, L'\0');
    // GetModuleFileNameW returns the length without the closing null, so the buffer is cut to the
    // path itself.
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    // The path is quoted because it may contain spaces. The string must be writable, since
    // CreateProcessW may change the command line it is given.
    std::wstring commandLine = L"\"" + self + L"\" " + GetParam().argument;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // No creation flag asks for a new console, so the child shares this one and what it leaves
    // behind can be read here.
    ASSERT_TRUE(CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &child));
    // The wait is checked on its own because a child that is still running has the exit code
    // STILL_ACTIVE, which is not 0 and would pass for a crash below. EXPECT, not ASSERT, lets the
    // handles be closed either way.
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 20000), WAIT_OBJECT_0);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_NE(status, 0U) << "the child did not crash";

    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(input(), &mode));
    EXPECT_EQ(mode, foundMode);
    CONSOLE_CURSOR_INFO cursor{};
    ASSERT_TRUE(GetConsoleCursorInfo(output(), &cursor));
    EXPECT_EQ(cursor.dwSize, 30U);
    EXPECT_TRUE(cursor.bVisible);
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(output(), &buffer));
    // The child sets 0x0e just before it dies, so 0x07 is found here only if the attribute was put
    // back.
    EXPECT_EQ(buffer.wAttributes, 0x07);
}

INSTANTIATE_TEST_SUITE_P(Table, CrashTest,
                         ::testing::Values(CrashCase{"Fault", L"--fault"}, CrashCase{"Abort", L"--abort"}),
                         [](const auto& test) { return std::string(test.param.name); });

// What the console's queue brings, record by record: the meaning of each
// key is the translation table's; here the records come through the real
// queue, key releases and window changes among them.
TEST_F(WindowsTerminalTest, RecordsFromTheQueueBecomeEventsInOrder)
{
    terminal.open(model);
    std::vector<INPUT_RECORD> records = typed("a");
    records.push_back(keyEvent({true, 1, vk::Shift, 0, 0, keystate::Shift}));
    records.push_back(keyEvent({true, 1, 'B', 0, u'B', keystate::Shift}));
    records.push_back(keyEvent({false, 1, vk::Shift, 0, 0, 0}));
    // Ctrl+C comes as a plain key event of kind Other, between the 'B' and the window change.
    records.push_back(keyEvent({true, 1, 'C', 0, 0x03, keystate::LeftCtrl}));
    records.push_back(sizeEvent(80, 25));
    records.push_back(keyEvent({true, 1, vk::Escape, 0, 0, 0}));
    // One record with a repeat count of 2 must give two Backspace events.
    records.push_back(keyEvent({true, 2, vk::Back, 0, u'\b', 0}));
    INPUT_RECORD focus{};
    focus.EventType = FOCUS_EVENT;
    records.push_back(focus);
    records.push_back(keyEvent({true, 1, vk::Menu, 0, 0, keystate::LeftAlt})); // Alt+6, 5 on the keypad: 'A'
    // Releases give no event except this one: the release of Alt carries the character made on the
    // keypad, and it counts as a typed 'A'.
    records.push_back(keyEvent({false, 1, vk::Menu, 0, u'A', 0}));
    records.push_back(keyEvent({true, 1, vk::Return, 0, u'\r', 0}));
    put(records);

    const std::vector<Event> seen = events();
    // Nine events come from thirteen records: the release of 'a', the three Shift and Alt records
    // without a character, and the focus change give none. The key beside Resized only fills the
    // pair and is not compared.
    const std::vector<std::pair<Event::Kind, Key>> expected{
        {Event::Kind::Key, {Key::Kind::Character, 'a'}}, {Event::Kind::Key, {Key::Kind::Character, 'B'}},
        {Event::Kind::Key, {Key::Kind::Other}},          {Event::Kind::Resized, {Key::Kind::Other}},
        {Event::Kind::Key, {Key::Kind::Escape}},         {Event::Kind::Key, {Key::Kind::Backspace}},
        {Event::Kind::Key, {Key::Kind::Backspace}},      {Event::Kind::Key, {Key::Kind::Character, 'A'}},
        {Event::Kind::Key, {Key::Kind::Enter}},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].kind, expected[i].first) << "event " << i;
        if (seen[i].kind == Event::Kind::Key) {
            EXPECT_EQ(seen[i].key, expected[i].second) << "event " << i;
        }
    }
}

TEST_F(WindowsTerminalTest, NextWaitsUntilAKeyComes)
{
    terminal.open(model);
    // Taken before the thread starts, so a next() that really waited for the key cannot measure
    // less than the thread's 150 ms.
    const auto start = std::chrono::steady_clock::now();
    std::thread user([] {
        std::this_thread::sleep_for(150ms);
        put(typed("q"));
    });
    const Event event = terminal.next();
    user.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_EQ(event.key, (Key{Key::Kind::Character, 'q'}));
}

TEST_F(WindowsTerminalTest, CheckSeesAWindowChangeAheadOfTheNextKeyAndLeavesTheKey)
{
    terminal.open(model);
    // The key release stands ahead of the window change, so check() has to pass over it to find
    // the change.
    std::vector<INPUT_RECORD> records{keyEvent({false, 1, 'A', 0, u'a', 0}), sizeEvent(80, 25)};
    put(records);
    put(typed("k"));
    const std::optional<Event> resized = terminal.check();
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->kind, Event::Kind::Resized);
    // Only the 'k' is left now. check() must report nothing and leave it in the queue, which the
    // next() below confirms.
    EXPECT_FALSE(terminal.check());
    const Event event = terminal.next();
    EXPECT_EQ(event.key, (Key{Key::Kind::Character, 'k'}));
}

TEST_F(WindowsTerminalTest, DiscardedInputIsGone)
{
    terminal.open(model);
    put(typed("abc"));
    // After the 'a' is taken, 'b', 'c' and this record, which stands for five keys, are still to
    // come; none of them may survive the discard.
    put({keyEvent({true, 5, 'D', 0, u'd', 0})});
    EXPECT_EQ(terminal.next().key, (Key{Key::Kind::Character, 'a'}));
    terminal.discardInput();
    EXPECT_TRUE(events().empty());
}

// Wine sends a window size event when the screen buffer changes size; when
// only the window changes, the terminal has to look for itself, whether it
// waits or prints.
enum class Shrunk { BeforeTheRun, AtAPause, WhilePrinting };

struct SmallWindowCase {
    const char* name;
    bool bufferToo;
    Shrunk when;
};

class SmallWindowTest : public WindowsTerminalTest, public ::testing::WithParamInterface<SmallWindowCase> {};

void shrink(bool bufferToo)
{
    if (bufferToo) {
        setConsoleSize(70, 20);
    } else {
        // The edges are included, so this is 70x20, the same size as in the other branch. The
        // buffer stays at 80x25.
        const SMALL_RECT window{0, 0, 69, 19};
        ASSERT_TRUE(SetConsoleWindowInfo(output(), TRUE, &window));
    }
}

void enlarge(bool bufferToo)
{
    if (bufferToo) {
        setConsoleSize(ScreenColumns, ScreenRows);
    } else {
        const SMALL_RECT window{0, 0, ScreenColumns - 1, ScreenRows - 1};
        SetConsoleWindowInfo(output(), TRUE, &window);
    }
}

// Tries the condition every 10 ms and gives up with false at the limit, without a last try. A
// limit of zero returns false without calling it at all.
bool seenWithin(std::chrono::milliseconds limit, const std::function<bool()>& condition)
{
    for (const auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST_P(SmallWindowTest, AsksToBeEnlargedAndGoesOnOnceItIs)
{
    const SmallWindowCase& c = GetParam();
    if (c.when == Shrunk::BeforeTheRun) {
        shrink(c.bufferToo);
        put(typed("x")); // typed while the window is too small: kept for the title's pause
    }
    std::atomic<bool> asked{false};
    std::atomic<bool> printed{false};
    // The user has to be a second thread: the test's own thread is held inside the terminal while
    // the window is too small, and could not enlarge it.
    std::thread user([&] {
        if (c.when == Shrunk::AtAPause) {
            // Waits for the pause's text on the last row, so the window shrinks while the terminal
            // is waiting for a key and not while the title is being drawn.
            seenWithin(10s, [] { return consoleRow(25).find("PRESS ANY KEY") != std::string::npos; });
            shrink(c.bufferToo);
        } else if (c.when == Shrunk::WhilePrinting) {
            // The flag is set only after the window has been shrunk, so this thread cannot look
            // for the message or enlarge the window too early.
            seenWithin(10s, [&] { return printed.load(); });
        }
        // Only 70 columns are read, because in the case that shrinks the buffer too there are no
        // more.
        asked = seenWithin(5s, [] { return consoleRow(1, 70).find("Please enlarge") != std::string::npos; });
        enlarge(c.bufferToo);
        if (c.when == Shrunk::AtAPause) {
            // Sent only now: a key queued earlier would have ended the pause before the window
            // shrank.
            put(typed("x"));
        }
    });
    Console console(terminal);
    console.open();
    if (c.when == Shrunk::WhilePrinting) {
        console.printLine("before");
        shrink(c.bufferToo);
        printed = true;
        // This line meets the small window and returns only after the other thread has enlarged
        // it.
        console.printLine("after");
    } else {
        showTitle(console);
    }
    user.join();
    EXPECT_TRUE(asked);
    // The request to enlarge must be gone and the whole screen drawn again, as the model knows
    // nothing of that message.
    expectConsoleShows(console.screen());
}

INSTANTIATE_TEST_SUITE_P(Table, SmallWindowTest,
                         ::testing::Values(SmallWindowCase{"BufferAndWindow", true, Shrunk::BeforeTheRun},
                                           SmallWindowCase{"WindowOnly", false, Shrunk::BeforeTheRun},
                                           SmallWindowCase{"WindowOnlyAtAPause", false, Shrunk::AtAPause},
                                           SmallWindowCase{"WindowOnlyWhilePrinting", false, Shrunk::WhilePrinting}),
                         [](const auto& test) { return std::string(test.param.name); });

// Standard input a pipe of wine's own, as cmd makes one for `type answers |
// kalmentro`: bytes the run does not ask for stay in it for whoever reads next.
class PipedKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreatePipe(&keys_, &writer_, nullptr, 0));
        console_ = input();
        // The fixture's terminal is constructed before SetUp runs, so it meets the pipe only if it
        // looks up standard input when it is opened. The console's handle is saved first, as
        // input() gives the pipe from here on.
        SetStdHandle(STD_INPUT_HANDLE, keys_);
    }

    void TearDown() override
    {
        // The terminal is closed while its pipe is still open, and the console is standard input
        // again before the pipe's handle goes.
        terminal.close();
        SetStdHandle(STD_INPUT_HANDLE, console_);
        CloseHandle(keys_);
        if (writer_ != nullptr) {
            CloseHandle(writer_);
        }
    }

    void write(std::string_view bytes)
    {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(writer_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ASSERT_EQ(written, bytes.size());
    }

    // With its only write end closed, the pipe still gives the bytes it holds and then reports its
    // end. The null tells TearDown not to close the handle twice.
    void closeWriter()
    {
        CloseHandle(writer_);
        writer_ = nullptr;
    }

    // Takes the bytes out as well as returning them. It peeks first because ReadFile on an empty
    // pipe would wait for as long as the write end is open.
    std::string leftInThePipe()
    {
        DWORD available = 0;
        EXPECT_TRUE(PeekNamedPipe(keys_, nullptr, 0, nullptr, &available, nullptr));
        std::string left(available, '\0');
        DWORD count = 0;
        if (available > 0) {
            EXPECT_TRUE(ReadFile(keys_, left.data(), available, &count, nullptr));
        }
        left.resize(count);
        return left;
    }

    WindowsTerminal terminal;
    Screen model;

private:
    HANDLE keys_ = nullptr;
    HANDLE writer_ = nullptr;
    HANDLE console_ = nullptr;
};

TEST_F(PipedKeysTest, BytesThatComeWhenNoKeyIsAskedForStayInThePipe)
{
    terminal.open(model);
    // The lone Esc is a key only once its wait for more bytes is over: a
    // read left pending by that wait would take what comes next.
    write("ab\x1b");
    EXPECT_EQ(terminal.next().key, (Key{Key::Kind::Character, 'a'}));
    EXPECT_EQ(terminal.next().key, (Key{Key::Kind::Character, 'b'}));
    EXPECT_EQ(terminal.next().key, Key{Key::Kind::Escape});
    write("cd");
    std::this_thread::sleep_for(200ms); // time enough for a read left pending to take a byte
    // Closed before the pipe is looked at, so the check also covers bytes that closing might take.
    terminal.close();
    EXPECT_EQ(leftInThePipe(), "cd");
}

TEST_F(PipedKeysTest, ALoneEscapeIsTheEscapeKeyOnceNoByteFollows)
{
    terminal.open(model);
    // The write end stays open, so nothing but the passing of time tells the terminal that no more
    // bytes follow.
    write("\x1b");
    const Event event = terminal.next();
    EXPECT_EQ(event.kind, Event::Kind::Key);
    EXPECT_EQ(event.key, Key{Key::Kind::Escape});
}

TEST_F(PipedKeysTest, TheEndOfThePipeIsTheEndOfInputAfterEveryKey)
{
    terminal.open(model);
    write("x");
    closeWriter();
    EXPECT_EQ(terminal.next().key, (Key{Key::Kind::Character, 'x'}));
    // The end is reported as an event of its own, and only after the 'x' that was written before
    // the pipe was closed.
    EXPECT_EQ(terminal.next().kind, Event::Kind::InputEnded);
}

TEST_F(PipedKeysTest, AWholeRunLeavesWhatFollowsItsLastAnswer)
{
    std::string keys = kit::runKeys(kit::AllA);
    // The keys come with '\r' for Enter; here each answer ends in '\n', as lines from a pipe do.
    std::replace(keys.begin(), keys.end(), '\r', '\n');
    write(keys + "next\n");
    runQuestionnaire(terminal);
    // Exact equality catches both mistakes: a run that reads ahead would leave less, and one that
    // stops early would leave more.
    EXPECT_EQ(leftInThePipe(), "next\n");
}

} // namespace
} // namespace kalmentro

namespace kalmentro {
namespace {

// A child run by the crash tests: it takes the console as a run does, then
// dies of a fault or an abort.
[[noreturn]] void crashWithTheConsoleTaken(std::string_view how)
{
    SetErrorMode(SEM_NOGPFAULTERRORBOX); // no debugger started for the fault
    // Neither a fault nor abort runs destructors, so the console can be given back only by
    // something that runs as the process dies.
    static WindowsTerminal terminal;
    static Screen model;
    terminal.open(model);
    // Shown and flushed, so that the console really is taken before the crash; otherwise there
    // might be nothing to give back.
    terminal.show({ScreenChange::Kind::Taken});
    terminal.flush();
    SetConsoleTextAttribute(output(), 0x0e);
    if (how == "--fault") {
        // The volatile keeps the compiler from dropping the write through a null pointer, which is
        // what raises the fault.
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    // Reached with "--abort"; it also keeps the promise that this function does not return.
    std::abort();
}

} // namespace
} // namespace kalmentro

// GoogleTest reports on standard output as the process was given it (a pipe
// or a file); the terminal under test takes the console's screen buffer
// for its standard output.
int main(int argc, char** argv)
{
    // Tested before GoogleTest starts, so the child runs no tests and starts no children of its
    // own.
    if (argc == 2 && (std::string_view(argv[1]) == "--fault" || std::string_view(argv[1]) == "--abort")) {
        kalmentro::crashWithTheConsoleTaken(argv[1]);
    }
    // CONOUT$ names the console's screen buffer even when standard output is a pipe or a file.
    // Read access is needed as well, because the tests read the cells back.
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        SetStdHandle(STD_OUTPUT_HANDLE, console);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

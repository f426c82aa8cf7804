// The real Console driven by operations and keys the fuzzer chooses, through
// the kit's in-memory terminal, every byte it flushes fed into libvterm.
// After every operation each cell (character, foreground, background), the
// cursor and its visibility must be what the Console's screen model holds,
// whenever the window is 80x25 and shows the model (not the message asking
// for a larger window).
//
// The input: the first byte picks the terminal (bit 0: it erases in the
// current colour, not in its own; bit 1 is not read) and, in bits 2-4, the
// size S its window starts with. Then commands, one byte each, some
// followed by argument bytes:
//   0x80 clearScreen         0x81 / 0x82 setForeground light grey / yellow
//   0x83 L P printText       0x84 L P printLine(text)      0x85 printLine()
//   0x86 a b c d printNumber of the float with these bytes
//   0x87 n printNumber(n - 128)
//   0x88 waitForAnyKey       0x89 L P readLine(prompt)
//   0x8a a gap longer than the Esc wait
//   0x8b / 0x8c the break key: after the keys typed so far / at once
//   0x8d S / 0x8e S the window resized to size S: after the keys so far / at once
//   0x8f / 0x90 continued after a stop: after the keys so far / at once
//   0x91 / 0x92 asked to terminate: after the keys so far / at once
//   0x93 the terminal lost, after the keys so far
//   0x94 the input ends, after the keys so far
//   0x95 B   the byte B typed
//   any other byte is typed as it is.
// A text of L characters (0-255) runs through printable ASCII from ' ' + P;
// a size S is one of Sizes (S modulo 8).
// Events "after the keys so far" come when the console next waits for a key;
// those "at once" are seen at its next check point as well.
#include "answers/answer_field.h"
#include "console/console.h"
#include "console/run_ended.h"
#include "kit/emulator.h"
#include "kit/memory_terminal.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalmentro {
namespace {

using kit::Emulator;
using kit::MemoryTerminal;

enum Command : std::uint8_t {
    Clear = 0x80,
    Grey,
    Yellow,
    PrintText,
    PrintTextLine,
    PrintEmptyLine,
    PrintFloat,
    PrintSmallNumber,
    WaitForAnyKey,
    ReadLine,
    Gap,
    BreakKey,
    BreakNow,
    Resize,
    ResizeNow,
    Continue,
    ContinueNow,
    Terminate,
    TerminateNow,
    Lost,
    InputEnds,
    TypeByte,
};

constexpr std::array<WindowSize, 8> Sizes{
    {{80, 25}, {79, 25}, {80, 24}, {100, 30}, {70, 20}, {81, 25}, {80, 26}, {0, 0}}};

bool isPrintable(char character) { return character >= 0x20 && character <= 0x7e; }

bool isRealCell(Position position)
{
    return position.row >= 1 && position.row <= ScreenRows && position.column >= 1 && position.column <= ScreenColumns;
}

std::string generatedText(std::uint8_t length, std::uint8_t start)
{
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += static_cast<char>(' ' + (start + i) % 95);
    }
    return text;
}

std::string visible(std::string_view bytes)
{
    std::string shown;
    for (const char byte : bytes) {
        if (isPrintable(byte) && byte != '\\') {
            shown += byte;
        } else {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02x", static_cast<unsigned char>(byte));
            shown += escaped.data();
        }
    }
    return shown;
}

// The input ended before all of a command's arguments.
struct Exhausted {};

std::uint8_t argument(std::span<const std::uint8_t>& commands)
{
    if (commands.empty()) {
        throw Exhausted{};
    }
    const std::uint8_t byte = commands.front();
    commands = commands.subspan(1);
    return byte;
}

// One run of the fuzzer's commands, and what was done so far for the report.
class Run {
public:
    Run(WindowSize size, bool erasesInCurrentColor) : terminal_(size)
    {
        terminal_.onWrite = [this, erasesInCurrentColor](std::string_view bytes) {
            requireDisplayBytes(bytes);
            // Nothing may rest on an erase, whatever colour the terminal erases in.
            emulator_.feed(erasesInCurrentColor ? std::string(bytes) : kit::eraseInDefaultColors(bytes));
        };
    }

    void execute(std::span<const std::uint8_t> commands);

private:
    void step(std::uint8_t command, std::span<const std::uint8_t>& commands);
    void open();
    void type(char byte);
    void note(std::string what);
    void requireAgreement();
    void requireAfterOperation();
    void requireGivenBack();
    void requireDisplayBytes(std::string_view bytes);
    void requireSoundAnswer(std::string_view line);
    void require(bool holds, const std::string& what);

    MemoryTerminal terminal_;
    Emulator emulator_;
    Console console_{terminal_};
    std::vector<std::string> done_;
    std::string typing_; // keys typed since the last note
    bool opened_ = false;
};

void Run::note(std::string what)
{
    if (!typing_.empty()) {
        done_.push_back("type \"" + visible(typing_) + "\"");
        typing_.clear();
    }
    if (!what.empty()) {
        done_.push_back(std::move(what));
    }
}

void Run::require(bool holds, const std::string& what)
{
    if (holds) {
        return;
    }
    note({});
    std::fprintf(stderr, "broken: %s\nafter:\n", what.c_str());
    for (const std::string& item : done_) {
        std::fprintf(stderr, "  %s\n", item.c_str());
    }
    std::abort();
}

void Run::type(char byte)
{
    terminal_.type({&byte, 1});
    typing_ += byte;
}

// Only what the encoder itself sends: printable characters, CR, LF, BS and
// the CSI sequences it uses. A typed byte sent on would break the pattern.
void Run::requireDisplayBytes(std::string_view bytes)
{
    constexpr std::string_view Finals = "HCJXrmhl";
    for (std::size_t at = 0; at < bytes.size();) {
        const char byte = bytes[at++];
        if (isPrintable(byte) || byte == '\r' || byte == '\n' || byte == '\b') {
            continue;
        }
        require(byte == '\x1b' && at < bytes.size() && bytes[at] == '[', "only CSI sequences are sent");
        ++at;
        if (at < bytes.size() && bytes[at] == '?') {
            ++at;
        }
        while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) {
            ++at;
        }
        require(at < bytes.size() && Finals.find(bytes[at]) != std::string_view::npos, "a CSI the encoder uses");
        ++at;
    }
}

void Run::requireSoundAnswer(std::string_view line)
{
    require(line.size() <= static_cast<std::size_t>(LineCapacity), "the line holds at most 255 characters");
    for (const char character : line) {
        require(isPrintable(character), "the line holds printable characters only");
    }
    const std::string field = answerField(line);
    require(field.size() <= line.size(), "the answer field is part of the line");
    require(field.empty() || field.front() != ' ', "the answer field starts after the leading spaces");
    require(field.find(',') == std::string::npos, "the answer field ends before a comma");
    for (const char character : field) {
        require(character < 'a' || character > 'z', "the answer field is upper case");
    }
    require(answerField(field) == field, "an answer field is its own answer field");
    for (const std::string_view letters : {"AB", "ABCD", "ABCDEF"}) {
        if (isAllowed(field, letters)) {
            require(field.size() == 1 && letters.find(field.front()) != std::string_view::npos,
                    "an allowed answer is one of the letters");
        }
    }
}

void Run::requireAgreement()
{
    const WindowSize size = terminal_.windowSize();
    if (size.columns != ScreenColumns || size.rows != ScreenRows || !terminal_.showsModel()) {
        return;
    }
    const std::optional<std::string> difference = kit::differenceFrom(console_.screen(), emulator_);
    require(!difference, difference.value_or(""));
}

void Run::requireAfterOperation()
{
    require(isRealCell(console_.screen().position()), "the output position is a real cell");
    require(!console_.screen().cursorVisible(), "the cursor is visible only while a line is read");
    requireAgreement();
}

// Given back, the terminal shows the cursor where the output stands, in its
// own colours, and scrolls the whole screen again.
void Run::requireGivenBack()
{
    note("close");
    require(emulator_.cursorVisible(), "the cursor is visible after close");
    require(emulator_.cursor() == console_.screen().position(), "the cursor is on the output position after close");
    const std::string row2 = emulator_.row(2);
    emulator_.feed("\x1b[25H\nZ");
    require(emulator_.row(1) == row2, "a line feed on row 25 scrolls the whole screen after close");
    const Emulator::CellView typed = emulator_.cell({ScreenRows, 1});
    require(typed.foreground == Emulator::DefaultColor && typed.background == Emulator::DefaultColor,
            "the terminal's own colours after close");
}

// As every run starts, once the first operation is due: the window may be
// too small, and the screen before the first clear is unknown.
void Run::open()
{
    if (opened_) {
        return;
    }
    note("open");
    console_.open();
    opened_ = true;
    note("clearScreen");
    console_.clearScreen();
    requireAfterOperation();
}

void Run::step(std::uint8_t command, std::span<const std::uint8_t>& commands)
{
    if (command >= Clear && command <= ReadLine) {
        open();
    }
    switch (command) {
    case Clear:
        note("clearScreen");
        console_.clearScreen();
        break;
    case Grey:
    case Yellow:
        note(command == Grey ? "grey" : "yellow");
        console_.setForeground(command == Grey ? TextColor::LightGrey : TextColor::Yellow);
        break;
    case PrintText:
    case PrintTextLine: {
        const std::uint8_t length = argument(commands);
        const std::string text = generatedText(length, argument(commands));
        note((command == PrintText ? "printText \"" : "printLine \"") + text + "\"");
        if (command == PrintText) {
            console_.printText(text);
        } else {
            console_.printLine(text);
        }
        break;
    }
    case PrintEmptyLine:
        note("printLine");
        console_.printLine();
        break;
    case PrintFloat: {
        std::array<std::uint8_t, sizeof(float)> bytes{};
        for (std::uint8_t& byte : bytes) {
            byte = argument(commands);
        }
        float value = 0;
        std::memcpy(&value, bytes.data(), sizeof value);
        note("printNumber \"" + listForm(value) + "\"");
        console_.printNumber(value);
        break;
    }
    case PrintSmallNumber: {
        const auto value = static_cast<float>(argument(commands) - 128);
        note("printNumber " + std::to_string(static_cast<int>(value)));
        console_.printNumber(value);
        break;
    }
    case WaitForAnyKey:
        note("waitForAnyKey");
        console_.waitForAnyKey();
        break;
    case ReadLine: {
        const std::uint8_t length = argument(commands);
        const std::string prompt = generatedText(length, argument(commands));
        note("readLine \"" + prompt + "\"");
        const std::string line = console_.readLine(prompt);
        note("  gave \"" + line + "\"");
        requireSoundAnswer(line);
        break;
    }
    case Gap:
        note("gap");
        terminal_.pause();
        return;
    case BreakKey:
        note("break key");
        terminal_.pressBreak();
        return;
    case BreakNow:
        note("break key at once");
        terminal_.raiseBreakNow();
        return;
    case Resize:
    case ResizeNow: {
        const WindowSize size = Sizes.at(argument(commands) % Sizes.size());
        note(std::string(command == Resize ? "resize to " : "resize at once to ") + std::to_string(size.columns) + "x"
             + std::to_string(size.rows));
        if (command == Resize) {
            terminal_.resizeTo(size);
        } else {
            terminal_.resizeNow(size);
        }
        return;
    }
    case Continue:
        note("continued");
        terminal_.arrive(Event::Kind::Continued);
        return;
    case ContinueNow:
        note("continued at once");
        terminal_.arriveNow(Event::Kind::Continued);
        return;
    case Terminate:
        note("terminate");
        terminal_.arrive(Event::Kind::Terminate);
        return;
    case TerminateNow:
        note("terminate at once");
        terminal_.arriveNow(Event::Kind::Terminate);
        return;
    case Lost:
        note("terminal lost");
        terminal_.arrive(Event::Kind::Lost);
        return;
    case InputEnds:
        note("input ends");
        terminal_.arrive(Event::Kind::InputEnded);
        return;
    case TypeByte:
        type(static_cast<char>(argument(commands)));
        return;
    default:
        type(static_cast<char>(command));
        return;
    }
    requireAfterOperation();
}

void Run::execute(std::span<const std::uint8_t> commands)
{
    try {
        try {
            while (!commands.empty()) {
                const std::uint8_t command = argument(commands);
                step(command, commands);
            }
        } catch (const Exhausted&) {
            // A command without all its arguments ends the commands.
        }
        open();
    } catch (const RunEnded& ended) {
        note("the run ended");
        if (ended.reason == RunEnded::Reason::Break) {
            require(terminal_.inputDiscarded(), "the break throws away the keys typed ahead");
        }
        require(isRealCell(console_.screen().position()), "the output position is a real cell");
        requireAgreement();
    }
    console_.close();
    require(!terminal_.isTaken(), "close gives the terminal back");
    if (opened_) {
        requireGivenBack();
    }
}

} // namespace
} // namespace kalmentro
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    kalmentro::Run run(kalmentro::Sizes.at((data[0] >> 2U) % kalmentro::Sizes.size()), (data[0] & 1U) != 0);
    run.execute({data + 1, size - 1});
    return 0;
}

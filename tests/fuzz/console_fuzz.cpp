// Arbitrary keyboard input, with gaps, through the key decoder and readLine
// into the screen model and the answer reader. A reference built from the
// Display alone says what the console must send for each key; any byte of
// the input that reached the terminal any other way shows as a difference.
//
// The input: the first byte says how many plan bytes follow (1 to 8). Each
// plan byte is one console operation, the plan repeating until the typed
// input runs out:
//   bit 7 clear  readLine with a prompt of (bits 0-6) characters
//   bit 7 set    a text of (bits 0-6) characters, then waitForAnyKey
// Odd lengths print in yellow, even ones in light grey. All that follows is
// typed; 0xff stands for a gap longer than the Esc wait.
#include "answers/answer_reader.h"
#include "console/console.h"
#include "console/run_ended.h"
#include "support/memory_terminal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalmentro {
namespace {

constexpr unsigned char GapByte = 0xff;
constexpr std::size_t MaxPlanLength = 8;

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool isPrintable(char character) { return character >= 0x20 && character <= 0x7e; }

bool isRealCell(Position position)
{
    return position.row >= 1 && position.row <= ScreenRows && position.column >= 1 && position.column <= ScreenColumns;
}

struct Operation {
    bool readsLine;
    std::string text; // the prompt, or what is printed before the pause
    [[nodiscard]] TextColor color() const { return text.size() % 2 == 1 ? TextColor::Yellow : TextColor::LightGrey; }
};

struct Event {
    bool isGap;
    char byte;
};

struct Script {
    std::vector<Operation> plan;
    std::vector<Event> events;
};

std::optional<Script> parse(std::span<const std::uint8_t> data)
{
    if (data.empty()) {
        return std::nullopt;
    }
    const std::size_t planLength = data[0] % MaxPlanLength + 1;
    if (data.size() < 1 + planLength) {
        return std::nullopt;
    }
    Script script;
    for (const std::uint8_t byte : data.subspan(1, planLength)) {
        const bool readsLine = (byte & 0x80U) == 0;
        script.plan.push_back({readsLine, std::string(byte & 0x7fU, readsLine ? 'p' : 't')});
    }
    for (const std::uint8_t byte : data.subspan(1 + planLength)) {
        script.events.push_back({byte == GapByte, static_cast<char>(byte)});
    }
    return script;
}

// The console's echo and erase rules on a Display of its own, fed the keys
// a KeyDecoder makes of the same events as the console's terminal hands out.
// Notes, at every byte taken, what must have been written until then.
class Reference {
public:
    struct Checkpoint {
        std::size_t written;
        Position position;
    };

    explicit Reference(const Script& script) : script_(script) {}

    void run()
    {
        display_.open();
        display_.clear();
        for (std::size_t index = 0;; ++index) {
            const Operation& operation = script_.plan[index % script_.plan.size()];
            display_.setColor(operation.color());
            if (operation.readsLine) {
                if (!readLine(operation.text)) {
                    return;
                }
            } else {
                printText(operation.text);
                if (!nextKey()) {
                    return;
                }
            }
            ++operationsDone_;
        }
    }

    [[nodiscard]] const std::string& written() const { return written_; }
    [[nodiscard]] const std::vector<Checkpoint>& checkpoints() const { return checkpoints_; }
    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
    [[nodiscard]] std::size_t operationsDone() const { return operationsDone_; }
    [[nodiscard]] const Screen& screen() const { return display_.screen(); }

private:
    void printText(std::string_view text)
    {
        if (!text.empty() && !display_.screen().fits(static_cast<int>(text.size()))) {
            display_.lineEnd();
        }
        display_.print(text);
    }

    bool readLine(std::string_view prompt)
    {
        display_.print(prompt);
        display_.showCursor(true);
        std::string line;
        for (;;) {
            const std::optional<Key> key = nextKey();
            if (!key) {
                return false;
            }
            switch (key->kind) {
            case Key::Kind::Character:
                require(isPrintable(key->character), "a character key is printable");
                if (line.size() < LineCapacity) {
                    line += key->character;
                    display_.print({&key->character, 1});
                }
                break;
            case Key::Kind::Backspace:
            case Key::Kind::Left:
                if (!line.empty()) {
                    line.pop_back();
                    display_.eraseBack();
                }
                break;
            case Key::Kind::Escape:
                for (; !line.empty(); line.pop_back()) {
                    display_.eraseBack();
                }
                break;
            case Key::Kind::Enter:
                display_.showCursor(false);
                display_.lineEnd();
                lines_.push_back(line);
                return true;
            case Key::Kind::Other:
                break;
            }
        }
    }

    // As MemoryTerminal hands out its events: a gap times out an unfinished
    // sequence and is passed over otherwise; the end of the input ends the run
    // once no sequence is left unfinished.
    std::optional<Key> nextKey()
    {
        for (;;) {
            written_ += display_.bytes();
            display_.clearBytes();
            if (const std::optional<Key> key = decoder_.take()) {
                return key;
            }
            if (next_ == script_.events.size()) {
                if (!decoder_.incomplete()) {
                    return std::nullopt;
                }
                decoder_.timeOut();
                continue;
            }
            const Event event = script_.events[next_++];
            if (event.isGap) {
                if (decoder_.incomplete()) {
                    decoder_.timeOut();
                }
                continue;
            }
            checkpoints_.push_back({written_.size(), display_.screen().position()});
            decoder_.feed(event.byte);
        }
    }

    const Script& script_;
    Display display_;
    KeyDecoder decoder_;
    std::size_t next_ = 0;
    std::string written_;
    std::vector<Checkpoint> checkpoints_;
    std::vector<std::string> lines_;
    std::size_t operationsDone_ = 0;
};

bool sameScreen(const Screen& a, const Screen& b)
{
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            if (a.cell({row, column}) != b.cell({row, column})) {
                return false;
            }
        }
    }
    return a.position() == b.position() && a.color() == b.color();
}

// Only what the display itself sends: printable characters, CR, LF, BS and
// the CSI sequences it uses. An input byte sent on would break the pattern.
void requireDisplayBytes(std::string_view bytes)
{
    constexpr std::string_view Finals = "HJXrmhl";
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
        require(at < bytes.size() && Finals.find(bytes[at]) != std::string_view::npos, "a CSI the display uses");
        ++at;
    }
}

void requireSoundAnswer(std::string_view line)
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

void runOnConsole(const Script& script, const Reference& reference)
{
    testing::MemoryTerminal terminal;
    for (const Event event : script.events) {
        if (event.isGap) {
            terminal.pause();
        } else {
            terminal.type(std::string_view(&event.byte, 1));
        }
    }
    Console console(terminal);
    std::size_t taken = 0;
    std::size_t checked = 0; // of the bytes written
    terminal.onWrite = requireDisplayBytes;
    terminal.beforeRead = [&](char) {
        const Position position = console.screen().position();
        require(isRealCell(position), "the output position is a real cell");
        require(taken < reference.checkpoints().size(), "the console reads only the bytes typed");
        const Reference::Checkpoint checkpoint = reference.checkpoints()[taken++];
        const std::string& written = terminal.written();
        require(written.size() == checkpoint.written, "the console wrote what its rules say, no more, no less");
        require(written.compare(checked, std::string::npos, reference.written(), checked, written.size() - checked)
                    == 0,
                "every byte written is what the display sends for the keys");
        checked = written.size();
        require(position == checkpoint.position, "the output position follows the keys");
    };

    std::size_t done = 0;
    try {
        console.open();
        console.clearScreen();
        for (std::size_t lines = 0;; ++done) {
            const Operation& operation = script.plan[done % script.plan.size()];
            console.setForeground(operation.color());
            if (operation.readsLine) {
                const std::string line = console.readLine(operation.text);
                requireSoundAnswer(line);
                require(lines < reference.lines().size() && line == reference.lines()[lines++],
                        "the line is what the keys made of it");
            } else {
                console.printText(operation.text);
                console.waitForAnyKey();
            }
        }
    } catch (const RunEnded&) {
        // The input has run out.
    }
    require(done == reference.operationsDone(), "the run ends with the input");
    require(terminal.bytesLeft() == 0 && taken == reference.checkpoints().size(), "every byte typed is taken");
    require(terminal.written() == reference.written(), "the console wrote what its rules say for the last keys");
    require(isRealCell(console.screen().position()), "the output position is a real cell");
    require(sameScreen(console.screen(), reference.screen()), "the screen model is what its rules say");
}

} // namespace
} // namespace kalmentro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<kalmentro::Script> script = kalmentro::parse({data, size});
    if (!script) {
        return 0;
    }
    kalmentro::Reference reference(*script);
    reference.run();
    kalmentro::runOnConsole(*script, reference);
    return 0;
}

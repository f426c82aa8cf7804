// Runs the questionnaire natively on the in-memory terminal with the keys a
// browser test types, and prints the Console's model as JSON: once before
// each key is read, and once when the run ends. The browser test holds the
// page's terminal against these screens.
//
// Standard input: one key a line, as the hex digits of its bytes ("61",
// "1b5b44"), or "break" for the break key. A person's keys come further
// apart than the Esc wait, so each key is followed by a pause.
#include "kit/memory_terminal.h"
#include "mainsequence/main_sequence.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace kalmentro;

struct Script {
    std::vector<std::size_t> keyStarts; // the index of each key's first byte among the bytes typed
    std::size_t bytes = 0;
};

std::string bytesOf(const std::string& hex)
{
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    }
    return bytes;
}

Script readScript(std::istream& in, kit::MemoryTerminal& terminal)
{
    Script script;
    for (std::string line; std::getline(in, line);) {
        if (line == "break") {
            terminal.pressBreak();
            continue;
        }
        const std::string bytes = bytesOf(line);
        script.keyStarts.push_back(script.bytes);
        script.bytes += bytes.size();
        terminal.type(bytes);
        terminal.pause();
    }
    return script;
}

// The model in JSON: each row's characters, each cell's colour as a hex
// digit of its palette index (7 light grey, b yellow), the cursor.
std::string json(const Screen& model)
{
    std::string rows;
    std::string colors;
    for (int row = 1; row <= ScreenRows; ++row) {
        std::string text;
        std::string color;
        for (int column = 1; column <= ScreenColumns; ++column) {
            const Cell& cell = model.cell({row, column});
            text += cell.character == '"' || cell.character == '\\' ? std::string{'\\', cell.character}
                                                                    : std::string{cell.character};
            color += cell.color == TextColor::Yellow ? 'b' : '7';
        }
        rows += (row > 1 ? ",\"" : "\"") + text + "\"";
        colors += (row > 1 ? ",\"" : "\"") + color + "\"";
    }
    return "{\"rows\":[" + rows + "],\"colors\":[" + colors + "],\"cursor\":[" + std::to_string(model.position().row)
        + "," + std::to_string(model.position().column)
        + "],\"cursorVisible\":" + (model.cursorVisible() ? "true" : "false") + "}";
}

// The in-memory terminal, and a look at the model whenever a key is read
// and when the run ends.
class WatchedTerminal final : public Terminal {
public:
    WatchedTerminal(kit::MemoryTerminal& terminal, const Script& script) : terminal_(terminal), script_(script)
    {
        terminal_.beforeRead = [this](char) {
            if (next_ < script_.keyStarts.size() && script_.keyStarts[next_] == read_) {
                screens_.push_back(json(*model_));
                ++next_;
            }
            ++read_;
        };
    }

    void open(const Screen& model) override
    {
        model_ = &model;
        terminal_.open(model);
    }
    void close() override
    {
        if (model_ != nullptr) {
            terminal_.flush();
            ended_ = json(*model_);
            model_ = nullptr;
        }
        terminal_.close();
    }
    Event next() override { return terminal_.next(); }
    std::optional<Event> check() override { return terminal_.check(); }
    void discardInput() override { terminal_.discardInput(); }
    WindowSize windowSize() override { return terminal_.windowSize(); }
    void show(const ScreenChange& change) override { terminal_.show(change); }
    void redraw() override { terminal_.redraw(); }
    void showMessage(std::string_view text) override { terminal_.showMessage(text); }
    bool flush() override { return terminal_.flush(); }

    [[nodiscard]] std::string report() const
    {
        std::string screens;
        for (const std::string& screen : screens_) {
            screens += (screens.empty() ? "" : ",\n") + screen;
        }
        return "{\"beforeKeys\":[\n" + screens + "],\n\"ended\":" + (ended_.empty() ? "null" : ended_) + "}\n";
    }

private:
    kit::MemoryTerminal& terminal_;
    const Script& script_;
    const Screen* model_ = nullptr;
    std::vector<std::string> screens_;
    std::string ended_;
    std::size_t next_ = 0;
    std::size_t read_ = 0;
};

} // namespace

int main()
{
    try {
        kit::MemoryTerminal memory;
        const Script script = readScript(std::cin, memory);
        WatchedTerminal terminal(memory, script);
        runQuestionnaire(terminal);
        std::fputs(terminal.report().c_str(), stdout);
        return 0;
    } catch (...) {
        // A run that did not end as a run does is no model for the tests.
        std::fputs("kalmentro_web_model: the run ended by an exception\n", stderr);
        return 1;
    }
}

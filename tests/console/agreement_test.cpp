// The screen model against a real terminal emulator: after every console
// operation, every cell, the cursor and its visibility must be the same, on
// an emulator that erases in the current colour (as xterm) and on one that
// erases in its default colours (as GNU screen): nothing may rest on an erase.
// The page's terminal, which erases in the current colour, gets erases.
#include "console/console.h"

#include "console/run_ended.h"
#include "kit/emulator.h"
#include "kit/memory_terminal.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using kit::Emulator;
using kit::eraseInDefaultColors;
using kit::MemoryTerminal;

// One terminal to hold the model against. With erasesInCurrentColor false, the console's bytes are
// rewritten before the emulator gets them; blanks is handed to the terminal that the console draws
// on.
struct AgreementCase {
    const char* name;
    Emulator::Theme theme;
    bool erasesInCurrentColor;
    Blanks blanks = Blanks::Painted;
};

class AgreementTest : public ::testing::TestWithParam<AgreementCase> {
protected:
    void SetUp() override
    {
        // Set before open(), so that whatever opening writes reaches the emulator too; otherwise
        // the two could differ from the start.
        terminal.onWrite = [this](std::string_view bytes) {
            emulator.feed(GetParam().erasesInCurrentColor ? std::string(bytes) : eraseInDefaultColors(bytes));
        };
        console.open();
    }

    // Compares the emulator with the model; the first difference names its cell.
    void expectAgreement(const std::string& step)
    {
        // The failure is not fatal: the test goes on to its next step unless it checks for
        // failures itself.
        if (const auto difference = kit::differenceFrom(console.screen(), emulator)) {
            ADD_FAILURE() << step << ": " << *difference;
        }
    }

    // Members are built in this order and destroyed in reverse: the console needs the terminal, so
    // it comes after it and goes first.
    MemoryTerminal terminal{{ScreenColumns, ScreenRows}, GetParam().blanks};
    Emulator emulator{GetParam().theme};
    Console console{terminal};
};

using Operation = std::pair<std::string, std::function<void(Console&)>>;

// Braces would pick the list-of-characters constructor.
std::string longLine(std::size_t length, char c = 'x')
{
    return std::string(length, c); // NOLINT(modernize-return-braced-init-list)
}

// Each rule of the screen, in a few operations.
const std::vector<Operation> fixedOperations = {
    {"clear", [](Console& c) { c.clearScreen(); }},
    {"grey text", [](Console& c) { c.printLine("Light grey"); }},
    {"yellow", [](Console& c) { c.setForeground(TextColor::Yellow); }},
    {"yellow text", [](Console& c) { c.printText("Yellow text, "); }},
    {"number", [](Console& c) { c.printNumber(53.0F); }},
    {"fit rule", [](Console& c) { c.printText(longLine(70, 'f')); }},
    {"eighty", [](Console& c) { c.printLine(longLine(80, 'e')); }},
    {"hundred", [](Console& c) { c.printText(longLine(100, 'h')); }},
    {"grey", [](Console& c) { c.setForeground(TextColor::LightGrey); }},
    {"lines to the bottom",
     [](Console& c) {
         for (int i = 0; i < 30; ++i) {
             c.printLine("scrolling " + std::to_string(i));
         }
     }},
    {"yellow scroll",
     [](Console& c) {
         // The rows are full from the step before, so these line ends bring in blank rows while
         // yellow is current, where the two ways of erasing could show.
         c.setForeground(TextColor::Yellow);
         c.printLine();
         c.printLine();
     }},
    {"yellow clear", [](Console& c) { c.clearScreen(); }},
};

TEST_P(AgreementTest, FixedOperations)
{
    // One console serves the whole list, so each operation starts from the screen and colour the
    // last one left, and the order of the list matters.
    for (const auto& [step, operation] : fixedOperations) {
        operation(console);
        expectAgreement(step);
        EXPECT_FALSE(emulator.cursorVisible()) << step;
    }
}

TEST_P(AgreementTest, ReadLineEchoWrapEraseAndScroll)
{
    console.clearScreen();
    for (int i = 0; i < 22; ++i) {
        console.printLine("row");
    }
    console.setForeground(TextColor::Yellow);
    // Of the 200 letters 130 are deleted again, then "b" is added and escape drops the whole line.
    // After that "cd" less one deletion leaves "c", the answer expected below.
    terminal.type(longLine(200, 'a') + std::string(130, '\x7f') + "b\x1b");
    // Keeps the escape apart from the "c" after it, since key sequences begin with the same byte.
    terminal.pause();
    terminal.type("cd\x7f\r");
    expectAgreement("before");
    EXPECT_EQ(console.readLine("Answer >"), "c");
    expectAgreement("after Enter");
    EXPECT_FALSE(emulator.cursorVisible());
}

TEST_P(AgreementTest, TheCursorIsVisibleOnlyWhileALineIsRead)
{
    console.clearScreen();
    terminal.type("ab");
    terminal.pressBreak();
    EXPECT_THROW(console.readLine("> "), RunEnded);
    // The break leaves readLine by an exception, and the cursor stays shown as it was during the
    // read.
    EXPECT_TRUE(emulator.cursorVisible());
    expectAgreement("the break");
    console.close();
    EXPECT_TRUE(emulator.cursorVisible());
    // Row 1, column 5: two characters of prompt and two typed fill columns 1 to 4.
    EXPECT_EQ(emulator.cursor(), (Position{1, 5}));
}

TEST_P(AgreementTest, SeededRandomOperations)
{
    // A fixed seed makes a failing step repeatable with the same build; another standard library
    // may draw other numbers from it.
    std::mt19937 random(20261222);
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Two deleting bytes, a lone escape, and the pieces of the left arrow's sequence, which random
    // picks can also put together. Enter is left out, so a line ends only where the test types it.
    const std::string keys = "abc xyz\x7f\x08\x1b[D";
    console.clearScreen();
    for (int step = 0; step < 400; ++step) {
        std::string name;
        switch (pick(7)) {
        case 0:
            name = "clear";
            console.clearScreen();
            break;
        case 1:
            name = "colour";
            console.setForeground(pick(2) == 0 ? TextColor::Yellow : TextColor::LightGrey);
            break;
        case 2:
            name = "text";
            // From 0 to 119 characters: empty text, and text longer than a row of 80, both come
            // up.
            console.printText(longLine(static_cast<std::size_t>(pick(120)), static_cast<char>('A' + pick(26))));
            break;
        case 3:
            name = "line";
            console.printLine(longLine(static_cast<std::size_t>(pick(90)), static_cast<char>('a' + pick(26))));
            break;
        case 4:
            name = "line end";
            console.printLine();
            break;
        case 5:
            name = "number";
            console.printNumber(static_cast<float>(pick(60)));
            break;
        case 6: {
            name = "readLine";
            std::string typed;
            for (int i = pick(300); i > 0; --i) {
                typed += keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
            }
            terminal.type(typed);
            // The random keys may end in an escape or an unfinished sequence, which must not
            // swallow the Enter.
            terminal.pause();
            terminal.type("\r");
            console.readLine(longLine(static_cast<std::size_t>(pick(40)), '>'));
            break;
        }
        }
        expectAgreement("step " + std::to_string(step) + " (" + name + ")");
        // Later steps build on the same screen and would only repeat the first difference.
        if (HasFailure()) {
            return;
        }
    }
}

// Each of the four tests runs on each of the five terminals. The names become part of the test
// names, so they may hold only letters, digits and underscores, and no two may be alike.
INSTANTIATE_TEST_SUITE_P(Terminals, AgreementTest,
                         ::testing::Values(AgreementCase{"Dark", Emulator::Theme::Dark, true},
                                           AgreementCase{"Light", Emulator::Theme::Light, true},
                                           AgreementCase{"DarkErasingInItsOwnColours", Emulator::Theme::Dark, false},
                                           AgreementCase{"LightErasingInItsOwnColours", Emulator::Theme::Light, false},
                                           AgreementCase{"ThePage", Emulator::Theme::Dark, true, Blanks::Erased}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace kalmentro

// Events that come while the screen is being printed, as a signal comes:
// the next text or number is the check point that follows them; a line end
// alone is not one.
#include "console/console.h"

#include "console/run_ended.h"
#include "kit/emulator.h"
#include "kit/memory_terminal.h"
#include "support/printers.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

using kit::MemoryTerminal;

// Finding this sequence in the output is how the tests tell that the whole screen was drawn again,
// and not just the new text added.
constexpr std::string_view Taken = "\x1b[1;24r"; // sent when the screen is taken or drawn anew

// Every byte the console writes also goes to an emulator, so a test can compare the screen the
// console believes in with the one the bytes really draw.
class CheckPointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before open(), or the emulator would miss the opening bytes and start from a
        // different state than the console's model.
        terminal.onWrite = [this](std::string_view bytes) { emulator.feed(bytes); };
        console.open();
        console.clearScreen();
        console.printLine("before");
        // Taken last, because open() itself sends the sequence the tests search for; a search from
        // the start would find that one.
        writtenBefore = terminal.written().size();
    }

    [[nodiscard]] std::string writtenSince() const { return terminal.written().substr(writtenBefore); }

    // The order of these members matters: the console is destroyed first, and its closing bytes
    // still go through the terminal to a living emulator.
    MemoryTerminal terminal;
    kit::Emulator emulator;
    Console console{terminal};
    std::size_t writtenBefore = 0;
};

struct RedrawCase {
    const char* name;
    std::function<void(MemoryTerminal&)> arrive;
};

class CheckPointRedrawTest : public CheckPointTest, public ::testing::WithParamInterface<RedrawCase> {};

TEST_P(CheckPointRedrawTest, TheNextTextDrawsTheScreenAnewAndFollows)
{
    GetParam().arrive(terminal);
    // Moves from row 2 to row 3 without noticing the event, so row 2 stays empty and "after" lands
    // on row 3.
    console.printLine(); // no check point
    EXPECT_EQ(writtenSince().find(Taken), std::string::npos);
    console.printText("after");
    EXPECT_NE(writtenSince().find(Taken), std::string::npos);
    EXPECT_EQ(testing::rowText(console.screen(), 1), "before");
    EXPECT_EQ(testing::rowText(console.screen(), 3), "after");
    const auto difference = kit::differenceFrom(console.screen(), emulator);
    EXPECT_FALSE(difference) << *difference;
}

INSTANTIATE_TEST_SUITE_P(
    Events, CheckPointRedrawTest,
    ::testing::Values(RedrawCase{"Continued", [](MemoryTerminal& script) { script.arriveNow(Event::Kind::Continued); }},
                      RedrawCase{"ResizedToTheSameSize",
                                 [](MemoryTerminal& script) {
                                     script.resizeNow({80, 25});
                                 }},
                      RedrawCase{"ResizedLarger",
                                 [](MemoryTerminal& script) {
                                     script.resizeNow({100, 30});
                                 }},
                      RedrawCase{"ResizedTooSmallAndBack",
                                 [](MemoryTerminal& script) {
                                     // The window is too small at once; the return to 80 x 25 is
                                     // queued and met while the console waits for a larger window.
                                     script.resizeNow({70, 20});
                                     script.resizeTo({80, 25});
                                 }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CheckPointTest, KeysTypedWhileTheWindowIsTooSmallGoToTheNextPrompt)
{
    terminal.resizeNow({79, 25});
    terminal.type("ab");
    terminal.resizeTo({80, 25});
    terminal.type("\r");
    // This check point waits for the larger window. The keys met during that wait are kept, so
    // "ab" and the Enter that follows the resize make up one answer.
    console.printText("after");
    EXPECT_NE(writtenSince().find("(it is 79 x 25 now)"), std::string::npos);
    EXPECT_EQ(console.readLine("> "), "ab");
    EXPECT_EQ(testing::rowText(console.screen(), 2), "after> ab");
}

TEST_F(CheckPointTest, TerminateEndsTheRunAtTheNextNumber)
{
    terminal.arriveNow(Event::Kind::Terminate);
    // Stands outside the try block: a RunEnded thrown here would fail the test, which shows that a
    // bare line end lets the event wait.
    console.printLine();
    try {
        console.printNumber(1.0F);
        ADD_FAILURE() << "the run went on";
    } catch (const RunEnded& ended) {
        EXPECT_EQ(ended.reason, RunEnded::Reason::Terminate);
    }
}

} // namespace
} // namespace kalmentro

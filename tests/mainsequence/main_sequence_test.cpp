// Whole runs in memory, from the title screen to the result.
#include "mainsequence/main_sequence.h"

#include "evaluation/result_band.h"
#include "kit/memory_terminal.h"
#include "kit/run_keys.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kalmentro {
namespace {

// Queues the keys of a whole run in a MemoryTerminal, lets runQuestionnaire consume them, then
// checks what was read, written and left over. Every run answers A throughout, so all take the
// same path to the same result.
TEST(MainSequenceTest, AStraightRunReads35AnswersAndClearsTheScreen43Times)
{
    kit::MemoryTerminal terminal;
    int answers = 0;
    terminal.beforeRead = [&answers](char byte) { answers += byte == '\r' ? 1 : 0; };
    terminal.type(kit::runKeys(kit::AllA));
    runQuestionnaire(terminal);
    // Each answer ends with one Enter: five single choices and three lists of ten.
    EXPECT_EQ(answers, 35);
    EXPECT_EQ(terminal.clears(), 43);
    EXPECT_EQ(terminal.bytesLeft(), 0U);
    EXPECT_FALSE(terminal.isTaken());
}

TEST(MainSequenceTest, EndsWithTheResultOnTheScreenAndTheCursorBelowTheClosingText)
{
    kit::MemoryTerminal terminal;
    terminal.type(kit::runKeys(kit::AllA));
    runQuestionnaire(terminal);
    const std::string& written = terminal.written();
    const std::string_view closing = resultBandFor(48).closingText;
    // Without a line feed rfind gives npos, and adding 1 wraps to 0, so the whole text is taken.
    const auto lastLine = closing.substr(closing.rfind('\n') + 1);
    const int lines = static_cast<int>(std::count(closing.begin(), closing.end(), '\n')) + 1;
    // The last thing drawn is the closing text; then the terminal is given back.
    EXPECT_NE(written.rfind(std::string(lastLine) + "\r\n"), std::string::npos);
    // Resetting the scrolling region homes the cursor, so the move must follow it; three closing
    // lines would put it on row 8.
    EXPECT_TRUE(written.ends_with("\x1b[r\x1b[" + std::to_string(5 + lines) + "H\x1b[0m\x1b[?25h"));
}

TEST(MainSequenceTest, KeysLeftAtTheNormalEndStayUnread)
{
    kit::MemoryTerminal terminal;
    terminal.type(kit::runKeys(kit::AllA) + "ls\r");
    runQuestionnaire(terminal);
    EXPECT_EQ(terminal.bytesLeft(), 3U);
}

} // namespace
} // namespace kalmentro

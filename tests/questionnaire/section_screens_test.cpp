// The section screens as a real terminal shows them, at the moment each
// answer is about to be entered.
#include "questionnaire/contents.h"
#include "questionnaire/run_section.h"

#include "console/run_ended.h"
#include "kit/emulator.h"
#include "kit/memory_terminal.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalmentro {
namespace {

using kit::Emulator;
using kit::MemoryTerminal;

constexpr int GreyIndex = 7;    // light grey, ANSI order
// The bright colours follow the eight plain ones in the palette, so yellow, 3, becomes 3 + 8 = 11.
constexpr int YellowIndex = 11; // bright yellow

// The emulator's screen at one press of Enter. The rows are stored from index 0, so rows[23] is
// screen row 24.
struct Snapshot {
    std::vector<std::string> rows; // rows 1 to 25
    Position cursor;
    int numberLineColor;
    int firstTextRowColor; // the colour of the first character of row 4
};

// Runs one section with the typed keys and keeps the screen as it stands
// whenever Enter is about to be read.
std::vector<Snapshot> screensOf(const Section& section, std::string_view typed)
{
    MemoryTerminal terminal;
    Emulator emulator;
    std::vector<Snapshot> snapshots;
    // Both hooks are set before the console opens, so the emulator also receives the bytes written
    // on opening.
    terminal.onWrite = [&](std::string_view bytes) { emulator.feed(bytes); };
    terminal.beforeRead = [&](char byte) {
        // The hook sees each byte before it is handled. Letters are passed over, which leaves one
        // snapshot per Enter, with the answer already echoed but not yet judged.
        if (byte != '\r') {
            return;
        }
        // Cell {1, 1} holds the section number only while the header is shown; once a list item
        // stands alone at the top, it is the item's first letter.
        Snapshot snapshot{{}, emulator.cursor(), emulator.cell({1, 1}).foreground, emulator.cell({4, 1}).foreground};
        for (int row = 1; row <= ScreenRows; ++row) {
            snapshot.rows.push_back(emulator.row(row));
        }
        snapshots.push_back(snapshot);
    };
    terminal.type(typed);
    Console console{terminal};
    console.open();
    RunVariables run{};
    try {
        runSection(console, run, section);
    } catch (const RunEnded&) {
        // The typed keys ran out; the screens so far are what counts.
    }
    return snapshots;
}

// The lowest row with text, counted from 1, or 0 for a blank screen. It relies on the emulator
// cutting trailing blanks, which makes a blank row an empty string.
int lastUsedRow(const Snapshot& snapshot)
{
    for (int row = ScreenRows; row >= 1; --row) {
        if (!snapshot.rows[static_cast<std::size_t>(row - 1)].empty()) {
            return row;
        }
    }
    return 0;
}

TEST(SectionScreenTest, SectionOneFillsTwentyFourRowsWithThePromptOnTheLast)
{
    const Section& section = Sections[0];
    const auto screens = screensOf(section, "x\rb\r");
    ASSERT_EQ(screens.size(), 2U);
    const Snapshot& first = screens[0];
    EXPECT_EQ(first.rows[0], "1.");
    EXPECT_EQ(first.numberLineColor, GreyIndex);
    EXPECT_EQ(first.firstTextRowColor, YellowIndex);
    EXPECT_EQ(first.rows[23], std::string(section.prompt) + "x");
    EXPECT_EQ(first.rows[24], "");
    // A prompt of n characters ends in column n, so the x stands in column n + 1 and the cursor in
    // n + 2.
    EXPECT_EQ(first.cursor, (Position{24, static_cast<int>(section.prompt.size()) + 2}));

    // Rejected, the section comes back exactly as it was first shown.
    const Snapshot& again = screens[1];
    // Compares rows 1 to 23. The bound leaves out row 25, and row 24 is skipped because it ends
    // with a different typed letter.
    for (std::size_t row = 0; row + 1 < first.rows.size(); ++row) {
        if (row != 23) {
            EXPECT_EQ(again.rows[row], first.rows[row]) << "row " << row + 1;
        }
    }
    EXPECT_EQ(again.rows[23], std::string(section.prompt) + "b");
    EXPECT_EQ(again.numberLineColor, GreyIndex);
    EXPECT_EQ(again.firstTextRowColor, YellowIndex);
}

TEST(SectionScreenTest, TheFirstItemOfSectionTwoStandsUnderTheHeaderInTwentyRows)
{
    const auto screens = screensOf(Sections[1], "a\r");
    ASSERT_EQ(screens.size(), 1U);
    const Snapshot& screen = screens[0];
    EXPECT_EQ(screen.rows[0], "2.");
    EXPECT_EQ(lastUsedRow(screen), 20);
    // The number, three blank lines and three lines of introduction reach row 1 + 3 + 3 = 7, and
    // the item follows in row 10. Item A has a single line, so one row holds the whole entry.
    EXPECT_EQ(screen.rows[9], Sections[1].entries[0]);
    EXPECT_EQ(screen.rows[12], "How annoyed, upset, or disturbed would you most likely become?");
    EXPECT_EQ(screen.rows[14], "  A)  Extremely seriously");
    EXPECT_EQ(screen.rows[17], "  D)  Not at all");
    EXPECT_EQ(screen.rows[19], "What is your answer? (A-D)  >a");
}

TEST(SectionScreenTest, ARejectedItemIsShownAgainAloneAtTheTop)
{
    const Section& section = Sections[1];
    const std::string_view itemD = section.entries[3];
    // A, B and C answer the first three items, x is refused for item D and d answers it, so
    // snapshots 3 and 4 both show item D.
    const auto screens = screensOf(section, "a\rb\rc\rx\rd\r");
    ASSERT_EQ(screens.size(), 5U);
    for (const std::size_t attempt : {3U, 4U}) {
        const Snapshot& screen = screens[attempt];
        // Item D has two lines, so the top two rows joined by a line feed must equal its text.
        EXPECT_EQ(screen.rows[0] + "\n" + screen.rows[1], itemD) << "attempt " << attempt;
        EXPECT_EQ(screen.rows[4], "How annoyed, upset, or disturbed would you most likely become?");
        // No header is left, so this colour is that of the item's first letter, yellow instead of
        // the number's grey.
        EXPECT_EQ(screen.numberLineColor, YellowIndex);
    }
    // An item reached by an accepted answer also starts at the top. Item B has two lines, and only
    // the first is compared.
    EXPECT_EQ(screens[1].rows[0], section.entries[1].substr(0, section.entries[1].find('\n')));
}

TEST(SectionScreenTest, SectionEightAsksItsFirstQuestionUnderTheInstruction)
{
    const auto screens = screensOf(Sections[7], "a\r");
    ASSERT_EQ(screens.size(), 1U);
    const Snapshot& screen = screens[0];
    EXPECT_EQ(screen.rows[0], "8.");
    // Section 8 has two leading blank lines, not three, so its instruction stands in row 4.
    EXPECT_EQ(screen.rows[3], "Answer `Yes' or `No' to each of the following questions:");
    EXPECT_EQ(screen.rows[7], Sections[7].entries[0]);
    EXPECT_EQ(screen.rows[10], "Answer (A) for Yes, (B) for No.  >a");
    // The prompt in row 11 is the last text, as no scale of ratings is shown for a yes or no
    // question.
    EXPECT_EQ(lastUsedRow(screen), 11);
}

} // namespace
} // namespace kalmentro

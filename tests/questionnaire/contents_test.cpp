// The layout rules of the section texts, so that rewording a text cannot
// quietly change a screen.
#include "questionnaire/contents.h"

#include "support/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalmentro {
namespace {

using testing::expectScreenLine;
using testing::linesOf;

// Names an entry by its letter, counted from A with a zero-based index: entry 3 of section 2 gives
// "section 2 entry D".
std::string describe(const Section& section, std::size_t entry)
{
    return "section " + std::to_string(section.number) + " entry " + static_cast<char>('A' + entry);
}

// The expected shape of one section. The prompt stays empty for the list kinds, whose question is
// not part of this table.
struct SectionCase {
    SectionKind kind;
    int leadBlankLines;
    std::size_t introLines;
    std::vector<std::size_t> entryLines; // one per option or item, from A
    std::string_view prompt;
};

// Kept in section order, as case i is held against Sections[i]. The length of entryLines is itself
// the expected number of entries: five for section 1, ten for section 2.
const std::array<SectionCase, 8> Expected{{
    {SectionKind::SingleChoice, 2, 5, {2, 2, 3, 2, 2}, "Which would your reaction most likely be (A-E)? >"},
    {SectionKind::RatedList, 3, 3, {1, 2, 1, 2, 2, 2, 3, 1, 1, 2}, {}},
    {SectionKind::SingleChoice, 3, 6, {1, 1, 2, 1, 2}, "Which would be your strategy? (A-E)  >"},
    {SectionKind::SingleChoice, 3, 3, {1, 1, 1, 1, 2}, "Which would you do? (A-E)  >"},
    {SectionKind::RatedList, 3, 2, {2, 2, 1, 2, 2, 2, 2, 2, 3, 2}, {}},
    {SectionKind::SingleChoice, 3, 5, {1, 2, 2, 2, 1, 1}, "Which would be your reaction? (A-F)  >"},
    {SectionKind::SingleChoice, 3, 2, {2, 2, 1, 2, 1, 2}, "Which would be your reaction (A-F)  >"},
    {SectionKind::YesNoList, 2, 1, {1, 2, 2, 2, 1, 1, 2, 1, 2, 1}, {}},
}};

TEST(SectionContents, MatchTheirShape)
{
    // One index serves both arrays, so a ninth section needs a case in Expected before this loop
    // may reach it.
    for (std::size_t i = 0; i < Sections.size(); ++i) {
        const Section& section = Sections[i];
        const SectionCase& expected = Expected[i];
        SCOPED_TRACE("section " + std::to_string(i + 1));
        EXPECT_EQ(section.number, static_cast<int>(i + 1));
        EXPECT_EQ(section.kind, expected.kind);
        EXPECT_EQ(section.leadBlankLines, expected.leadBlankLines);
        EXPECT_EQ(linesOf(section.intro).size(), expected.introLines);
        EXPECT_EQ(section.prompt, expected.prompt);
        // An ASSERT, because the loop below indexes entryLines by entry and must not run when the
        // counts differ.
        ASSERT_EQ(section.entries.size(), expected.entryLines.size());
        for (std::size_t e = 0; e < section.entries.size(); ++e) {
            EXPECT_EQ(linesOf(section.entries[e]).size(), expected.entryLines[e]) << describe(section, e);
        }
    }
}

TEST(SectionContents, OptionBlocksTakeTheirRows)
{
    // Section 1's screen, at 24 rows, has no row to spare.
    const std::array<std::pair<std::size_t, std::size_t>, 5> optionLines{{{0, 11}, {2, 7}, {3, 6}, {5, 9}, {6, 10}}};
    // Each pair is a zero-based section index and the lines of all its options together: {0, 11}
    // is section 1, with 2 + 2 + 3 + 2 + 2 lines.
    for (const auto& [index, expected] : optionLines) {
        std::size_t lines = 0;
        for (const std::string_view option : Sections[index].entries) {
            lines += linesOf(option).size();
        }
        EXPECT_EQ(lines, expected) << "section " << index + 1;
    }
}

// The opening quote is a backtick and the closing one an apostrophe; comparing the whole text
// catches an edit that turns them into a matching pair.
TEST(SectionContents, YesNoInstructionKeepsItsQuotes)
{
    EXPECT_EQ(Sections[7].intro, "Answer `Yes' or `No' to each of the following questions:");
}

TEST(SectionContents, EveryLineFitsAndIsPlainAscii)
{
    for (const Section& section : Sections) {
        const std::string name = "section " + std::to_string(section.number);
        for (const std::string_view line : linesOf(section.intro)) {
            expectScreenLine(line, name + " intro");
        }
        for (std::size_t e = 0; e < section.entries.size(); ++e) {
            for (const std::string_view line : linesOf(section.entries[e])) {
                expectScreenLine(line, describe(section, e));
            }
        }
        if (!section.prompt.empty()) {
            expectScreenLine(section.prompt, name + " prompt");
        }
    }
}

TEST(SectionContents, EntriesStartWithTheirLetterAndIndentTheRest)
{
    for (const Section& section : Sections) {
        // Options to choose among are lettered "A)", while the items of both list kinds are
        // lettered "A.".
        const char mark = section.kind == SectionKind::SingleChoice ? ')' : '.';
        for (std::size_t e = 0; e < section.entries.size(); ++e) {
            const std::vector<std::string_view> lines = linesOf(section.entries[e]);
            // The braces make a two-character string of letter and mark, so the head is four
            // characters wide, such as "B)  ". That equals the indent required of the later lines,
            // which keeps the text aligned in column 5.
            const std::string head = std::string{static_cast<char>('A' + e), mark} + "  ";
            // The size test stands before the index on purpose: a line holding nothing but its
            // head has no character at head.size().
            EXPECT_TRUE(lines[0].starts_with(head) && lines[0].size() > head.size() && lines[0][head.size()] != ' ')
                << describe(section, e) << ": \"" << lines[0] << "\"";
            for (std::size_t l = 1; l < lines.size(); ++l) {
                EXPECT_TRUE(lines[l].starts_with("    ") && lines[l].size() > 4 && lines[l][4] != ' ')
                    << describe(section, e) << " line " << l + 1 << ": \"" << lines[l] << "\"";
            }
        }
    }
}

} // namespace
} // namespace kalmentro

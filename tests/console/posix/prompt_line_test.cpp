// Where the give-back leaves the cursor for the shell's prompt.
#include "console/posix/prompt_line.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <string>

namespace kalmentro {
namespace {

using kalmentro::PrintTo; // table cases print as their names

// The model with text written on a row, the output position after it, and
// after a line end where asked.
Screen modelWith(int row, std::string_view text, bool lineEnd = false)
{
    Screen model;
    while (model.position().row < row) {
        model.lineEnd();
    }
    model.write(text);
    if (lineEnd) {
        model.lineEnd();
    }
    return model;
}

struct ModelCase {
    const char* name;
    Screen model;
    Position expected;
};

const ModelCase modelCases[] = {
    {"AtColumnOneAlready", modelWith(23, "PRESS ANY KEY", true), {24, 1}},
    {"AfterAPromptMidScreen", modelWith(3, "answer? >"), {4, 1}},
    {"AfterAPromptOnRow24", modelWith(24, "answer? >ab"), {25, 1}},
    {"AfterTheRowsLastColumn", modelWith(1, std::string(79, 'a')), {2, 1}},
    {"AfterAFullRow", modelWith(1, std::string(80, 'a')), {2, 1}},
    {"Cleared", Screen{}, {1, 1}},
};

class PromptLineTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(PromptLineTest, IsColumnOneOfTheOutputPositionOrTheRowBelow)
{
    EXPECT_EQ(promptLine(GetParam().model), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Models, PromptLineTest, ::testing::ValuesIn(modelCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(PromptLineTest, BelowAMessageIsTheRowAfterItsWrappedEndWhileTheWindowHasOne)
{
    struct Case {
        std::size_t length;
        WindowSize window;
        Position expected;
    };
    const Case cases[] = {
        {58, {70, 20}, {2, 1}}, // one row
        {58, {40, 10}, {3, 1}}, // wrapped onto a second
        {58, {29, 3}, {3, 1}},  // two rows exactly, waiting to wrap
        {58, {70, 1}, {1, 59}}, // the window's only row: after the text
        {56, {30, 2}, {2, 27}}, // its last row
        {58, {10, 3}, {3, 9}},  // scrolled: the end on the window's last row
        {58, {29, 2}, {2, 29}}, // filled to the last column: as near as a move goes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(promptLineBelowMessage(c.length, c.window), c.expected)
            << c.length << " characters in " << c.window.columns << " x " << c.window.rows;
    }
}

} // namespace
} // namespace kalmentro

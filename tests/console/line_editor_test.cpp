// The line editor alone: what each key does to the line and asks of the screen.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalmentro {
namespace {

using Edit = LineEditor::Edit;

// A function, since this kind of key also carries the character typed; the other kinds need no
// more than a constant.
Key character(char c) { return {Key::Kind::Character, c}; }
constexpr Key Backspace{Key::Kind::Backspace};
constexpr Key Left{Key::Kind::Left};
constexpr Key Escape{Key::Kind::Escape};
constexpr Key Enter{Key::Kind::Enter};
constexpr Key Other{Key::Kind::Other};

// One key with what is expected after it: the edit returned and the line as it then stands.
struct Step {
    Key key;
    Edit::Kind edit;
    int count; // characters erased, for Erase
    std::string line;
};

TEST(LineEditorTest, EachKeyEditsTheLineAndSaysWhatTheScreenMustDo)
{
    LineEditor editor;
    // The steps share one editor, so each expected line is the result of all keys before it and a
    // step cannot be moved or removed alone. Enter leaves the line in place, so it can still be
    // read once the edit is finished.
    const std::vector<Step> steps = {
        {Backspace, Edit::Kind::None, 0, ""}, // nothing to erase
        {Escape, Edit::Kind::None, 0, ""},
        {character('a'), Edit::Kind::Append, 0, "a"},
        {character(' '), Edit::Kind::Append, 0, "a "},
        {Other, Edit::Kind::None, 0, "a "},
        {Left, Edit::Kind::Erase, 1, "a"},
        {character('b'), Edit::Kind::Append, 0, "ab"},
        {character('c'), Edit::Kind::Append, 0, "abc"},
        {Escape, Edit::Kind::Erase, 3, ""}, // the whole line, character by character
        {character('d'), Edit::Kind::Append, 0, "d"},
        {Enter, Edit::Kind::Finish, 0, "d"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Edit edit = editor.apply(steps[i].key);
        EXPECT_EQ(edit.kind, steps[i].edit) << "step " << i;
        // The count has a meaning for Erase alone; the zeros in the other steps are not compared.
        if (edit.kind == Edit::Kind::Erase) {
            EXPECT_EQ(edit.count, steps[i].count) << "step " << i;
        }
        EXPECT_EQ(editor.line(), steps[i].line) << "step " << i;
    }
}

TEST(LineEditorTest, AFullLineIgnoresCharactersButNotEditingKeys)
{
    LineEditor editor;
    for (int i = 0; i < LineCapacity; ++i) {
        ASSERT_EQ(editor.apply(character('x')).kind, Edit::Kind::Append);
    }
    // None tells the caller to draw nothing. Were a dropped character reported as Append, the
    // screen would show one the line does not hold.
    EXPECT_EQ(editor.apply(character('y')).kind, Edit::Kind::None);
    EXPECT_EQ(editor.line(), std::string(LineCapacity, 'x'));
    // Makes room for exactly one character, so the y refused before is now accepted as the last
    // one.
    EXPECT_EQ(editor.apply(Backspace).kind, Edit::Kind::Erase);
    EXPECT_EQ(editor.apply(character('y')).kind, Edit::Kind::Append);
    EXPECT_EQ(editor.line(), std::string(LineCapacity - 1, 'x') + 'y');
    // The count covers the full line, so the screen can be cleared back to the prompt in one edit.
    // The Enter that follows finishes an empty line.
    const Edit all = editor.apply(Escape);
    EXPECT_EQ(all.count, LineCapacity);
    EXPECT_EQ(editor.apply(Enter).kind, Edit::Kind::Finish);
}

} // namespace
} // namespace kalmentro

/*
 * Applies each key to the stored line and returns the matching screen edit, which the caller
 * carries out to keep both in step.
 */
#include "console/line_editor.h"

namespace kalmentro {

LineEditor::Edit LineEditor::apply(Key key)
{
    switch (key.kind) {
    case Key::Kind::Character:
        if (line_.size() >= LineCapacity) {
            return {}; // a full line ignores further characters
        }
        line_ += key.character;
        return {Edit::Kind::Append, key.character};
    case Key::Kind::Backspace:
    case Key::Kind::Left:
        if (line_.empty()) {
            return {};
        }
        line_.pop_back();
        return {Edit::Kind::Erase, 0, 1};
    case Key::Kind::Escape: {
        // Counted before the clear: "abc" gives an erase of 3, an empty line no edit.
        const auto count = static_cast<int>(line_.size());
        line_.clear();
        return count == 0 ? Edit{} : Edit{Edit::Kind::Erase, 0, count};
    }
    // The line stays stored, so line() still returns it afterwards.
    case Key::Kind::Enter:
        return {Edit::Kind::Finish};
    case Key::Kind::Other:
        return {};
    }
    return {};
}

} // namespace kalmentro

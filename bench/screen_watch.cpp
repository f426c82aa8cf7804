/*
 * Feeds raw output bytes to a libvterm instance and answers questions about the resulting screen
 * as plain ASCII text. The constructor creates the emulator and resets its screen layer, feed()
 * advances the state, and the queries read cells and the cursor from it, so their answers depend
 * on what has been fed so far. libvterm counts from 0, while the public row() counts from 1.
 */
#include "screen_watch.h"

#include <vterm.h>

namespace kalmentro::bench {

namespace {

constexpr int Rows = 25;
constexpr int Columns = 80;

} // namespace

ScreenWatch::ScreenWatch() : vterm_(vterm_new(Rows, Columns))
{
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_reset(screen_, 1); // before any input: libvterm 0.1.4 crashes otherwise
}

ScreenWatch::~ScreenWatch() { vterm_free(vterm_); }

void ScreenWatch::feed(std::string_view bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

char ScreenWatch::at(int row, int column) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    // An empty cell holds 0 here, and it reads as a blank, as does a character outside printable
    // ASCII.
    const uint32_t character = cell.chars[0];
    return character > ' ' && character <= '~' ? static_cast<char>(character) : ' ';
}

std::string ScreenWatch::row(int row) const
{
    std::string text;
    for (int column = 0; column < Columns; ++column) {
        text += at(row - 1, column);
    }
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string ScreenWatch::cursorRow() const
{
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &cursor);
    return row(cursor.row + 1);
}

char ScreenWatch::beforeCursor() const
{
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &cursor);
    return cursor.col == 0 ? ' ' : at(cursor.row, cursor.col - 1);
}

} // namespace kalmentro::bench

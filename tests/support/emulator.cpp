/*
 * Wraps a libvterm terminal so that tests can feed it output bytes and read back characters,
 * palette colours and the cursor. The bytes update libvterm's own state, which the reading methods
 * query at each call; the cursor's visibility alone arrives through a callback. Positions are
 * 1-based for callers and 0-based in libvterm, and cell() and cursor() convert between them.
 */
#include "support/emulator.h"

#include <vterm.h>

#include <array>

namespace kalmentro::testing {

namespace {

int colorIndex(const VTermColor& color, bool foreground)
{
    // Tested first, because libvterm marks a default colour with a flag beside its indexed or RGB
    // type.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
        return Emulator::DefaultColor;
    }
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        return color.indexed.idx;
    }
    return -2; // an RGB colour: never what the program sends
}

} // namespace

Emulator::Emulator(Theme theme, int rows, int columns)
    : vterm_(vterm_new(rows, columns)), rows_(rows), columns_(columns)
{
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    // Static because libvterm keeps the pointer and does not copy the table, which must therefore
    // outlive each emulator.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = [](VTermProp prop, VTermValue* value, void* user) { return onTermProp(prop, value, user); };
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    if (theme == Theme::Light) {
        VTermColor black;
        VTermColor white;
        vterm_color_rgb(&black, 0, 0, 0);
        vterm_color_rgb(&white, 255, 255, 255);
        vterm_state_set_default_colors(vterm_obtain_state(vterm_), &black, &white);
        // The first reset used the old default colours, so the screen is reset again after the
        // change.
        vterm_screen_reset(screen_, 1);
    }
}

Emulator::~Emulator() { vterm_free(vterm_); }

int Emulator::onTermProp(int prop, void* value, void* user)
{
    if (prop == VTERM_PROP_CURSORVISIBLE) {
        static_cast<Emulator*>(user)->cursorVisible_ = static_cast<VTermValue*>(value)->boolean != 0;
    }
    return 1;
}

void Emulator::feed(std::string_view bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

void Emulator::resize(int rows, int columns)
{
    // row() and text() loop up to these sizes, so they must change together with libvterm's own.
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vterm_, rows, columns);
}

Emulator::CellView Emulator::cell(Position at) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{at.row - 1, at.column - 1}, &cell);
    // An erased cell has 0 as its first character and is reported as a space.
    const char character = cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
    return {character, colorIndex(cell.fg, true), colorIndex(cell.bg, false)};
}

Position Emulator::cursor() const
{
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return {position.row + 1, position.col + 1};
}

std::string Emulator::row(int row) const
{
    std::string text;
    for (int column = 1; column <= columns_; ++column) {
        text += cell({row, column}).character;
    }
    // In a blank row nothing is found, npos + 1 wraps round to 0 and the whole row is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string Emulator::text() const
{
    std::string text;
    for (int r = 1; r <= rows_; ++r) {
        text += row(r) + '\n';
    }
    return text;
}

std::string Emulator::takeReplies()
{
    std::array<char, 256> buffer{};
    std::string replies;
    // Reads up to 256 bytes at a time until none are left, so the next call returns only newer
    // replies.
    for (std::size_t count = 0; (count = vterm_output_read(vterm_, buffer.data(), buffer.size())) > 0;) {
        replies.append(buffer.data(), count);
    }
    return replies;
}

} // namespace kalmentro::testing

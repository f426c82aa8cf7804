/*
 * Runs terminal output through libvterm and reads back what a user would see, so that it can be
 * compared with the program's own screen model. Bytes given to feed update libvterm's screen,
 * which reports cursor visibility through a callback, while cells and the cursor position are
 * fetched on demand. Positions are 1-based here and 0-based in libvterm, and are converted where
 * the two meet. The last function instead rewrites bytes before they are fed, to imitate a
 * terminal that erases differently.
 */
#include "kit/emulator.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace kalmentro::kit {

namespace {

int colorIndex(const VTermColor& color, bool foreground)
{
    // The default test comes first because libvterm marks a default colour with a flag on top of
    // an indexed or RGB value; tested later, it would pass for an ordinary colour.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
        return Emulator::DefaultColor;
    }
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        return color.indexed.idx;
    }
    return Emulator::RgbColor;
}

char characterOf(const VTermScreenCell& cell)
{
    const std::uint32_t character = cell.chars[0];
    if (character == 0) {
        return ' ';
    }
    // DEL keeps unexpected output from passing as a match: U+00E9, for example, becomes 0x7f,
    // which equals no printable character in the model.
    return character >= 0x20 && character <= 0x7e ? static_cast<char>(character) : '\x7f';
}

int paletteIndex(TextColor color) { return color == TextColor::Yellow ? 11 : 7; } // ANSI order
constexpr int Black = 0;

std::string described(Position at) { return "row " + std::to_string(at.row) + ", column " + std::to_string(at.column); }

std::string described(char character, int foreground, int background)
{
    // Appended piece by piece: gcc 12 warns wrongly of an overlap in "'" + std::string(...).
    std::string text(1, '\'');
    text += character;
    text += "' in ";
    text += std::to_string(foreground);
    text += " on ";
    text += std::to_string(background);
    return text;
}

} // namespace

Emulator::Emulator(Theme theme, int rows, int columns)
    : vterm_(vterm_new(rows, columns)), rows_(rows), columns_(columns)
{
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    // Callbacks before the reset, or the first cursor-visibility event is missed;
    // the reset before any input, or libvterm 0.1.4 crashes.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = [](VTermProp prop, VTermValue* value, void* user) { return onTermProp(prop, value, user); };
        return c;
    }();
    // libvterm keeps the pointer to the callbacks, so they are static; passing this as user data
    // lets all emulators share them.
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    if (theme == Theme::Light) {
        VTermColor black;
        VTermColor white;
        vterm_color_rgb(&black, 0, 0, 0);
        vterm_color_rgb(&white, 255, 255, 255);
        vterm_state_set_default_colors(vterm_obtain_state(vterm_), &black, &white);
        vterm_screen_reset(screen_, 1);
    }
}

// The screen belongs to vterm_ and is freed with it.
Emulator::~Emulator() { vterm_free(vterm_); }

int Emulator::onTermProp(int prop, void* value, void* user)
{
    if (prop == VTERM_PROP_CURSORVISIBLE) {
        static_cast<Emulator*>(user)->cursorVisible_ = static_cast<VTermValue*>(value)->boolean != 0;
    }
    // Nonzero accepts the property; libvterm does not store a new value that the callback turns
    // down.
    return 1;
}

// A sequence may be split between calls, as libvterm keeps its parser state.
void Emulator::feed(std::string_view bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

void Emulator::resize(int rows, int columns)
{
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vterm_, rows, columns);
}

Emulator::CellView Emulator::cell(Position at) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{at.row - 1, at.column - 1}, &cell);
    return {characterOf(cell), colorIndex(cell.fg, true), colorIndex(cell.bg, false)};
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
    // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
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
    // Reads until libvterm has nothing left: 600 waiting bytes come as 256, 256 and 88.
    for (std::size_t count = 0; (count = vterm_output_read(vterm_, buffer.data(), buffer.size())) > 0;) {
        replies.append(buffer.data(), count);
    }
    return replies;
}

std::optional<std::string> differenceFrom(const Screen& model, const Emulator& emulator)
{
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const Cell cell = model.cell({row, column});
            const Emulator::CellView shown = emulator.cell({row, column});
            const bool foregroundShows = cell.character != ' ';
            // The background counts for blanks too, so a cell erased to the default background
            // (-1) differs from black (0).
            if (shown.character != cell.character || shown.background != Black
                || (foregroundShows && shown.foreground != paletteIndex(cell.color))) {
                return described({row, column}) + " shows "
                    + described(shown.character, shown.foreground, shown.background) + ", the model has "
                    + described(cell.character, paletteIndex(cell.color), Black);
            }
        }
    }
    if (emulator.cursor() != model.position()) {
        return "the cursor is at " + described(emulator.cursor()) + ", the output position at "
            + described(model.position());
    }
    if (emulator.cursorVisible() != model.cursorVisible()) {
        return std::string("the cursor is ") + (emulator.cursorVisible() ? "shown" : "hidden") + ", the model has it "
            + (model.cursorVisible() ? "shown" : "hidden");
    }
    return std::nullopt;
}

std::string eraseInDefaultColors(std::string_view bytes)
{
    constexpr std::string_view Default = "\x1b[49m";
    constexpr std::string_view OnBlack = "\x1b[40m";
    const auto isFinal = [](char byte) { return byte >= 0x40 && byte <= 0x7e; };
    std::string out;
    out.reserve(bytes.size() + 64);
    std::size_t copied = 0; // bytes up to here are in out
    // Each pass takes one unit, from at to end: a whole CSI sequence or a single byte. In
    // "A\x1b[KB" the unit at 1 ends at 4, so "A", Default, the erase and OnBlack are written, and
    // "B" follows from the final append.
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = at + 1;
        if (bytes[at] == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            // The scan starts after '[', which is itself in the range of final bytes and would end
            // it at once.
            end = at + 2;
            while (end < bytes.size() && !isFinal(bytes[end])) {
                ++end;
            }
            end = std::min(end + 1, bytes.size());
        }
        // The length test keeps a plain letter J, K or X in the text from counting as an erase.
        const bool erases = bytes[at] == '\n'
            || (end - at > 2 && std::string_view("JKX").find(bytes[end - 1]) != std::string_view::npos);
        if (erases) {
            out.append(bytes.substr(copied, at - copied)).append(Default).append(bytes.substr(at, end - at));
            out.append(OnBlack);
            copied = end;
        }
        at = end;
    }
    return out.append(bytes.substr(copied));
}

} // namespace kalmentro::kit

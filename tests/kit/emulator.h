#pragma once

#include "console/screen.h"

#include <optional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace kalmentro::kit {

// A real terminal emulator (libvterm), fed the bytes a program writes.
class Emulator {
public:
    enum class Theme { Dark, Light };
    static constexpr int DefaultColor = -1;
    static constexpr int RgbColor = -2; // never sent by the program

    explicit Emulator(Theme theme = Theme::Dark, int rows = ScreenRows, int columns = ScreenColumns);
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;
    ~Emulator();

    void feed(std::string_view bytes);
    void resize(int rows, int columns);

    struct CellView {
        char character; // ' ' for an erased cell, DEL for anything but printable ASCII
        int foreground; // palette index, or DefaultColor
        int background;
    };
    [[nodiscard]] CellView cell(Position at) const;
    [[nodiscard]] Position cursor() const; // 1-based
    [[nodiscard]] bool cursorVisible() const { return cursorVisible_; }
    [[nodiscard]] std::string row(int row) const; // the row's characters, trailing blanks cut
    [[nodiscard]] std::string text() const;       // all rows, one per line
    [[nodiscard]] int rows() const { return rows_; }
    [[nodiscard]] int columns() const { return columns_; }

    // What the emulator answers to queries, to be sent back to the program.
    [[nodiscard]] std::string takeReplies();

private:
    static int onTermProp(int prop, void* value, void* user);

    VTerm* vterm_;
    VTermScreen* screen_ = nullptr;
    int rows_;
    int columns_;
    bool cursorVisible_ = true;
};

// The first way the emulator differs from the model, naming the cell, or
// nothing: every cell's character, light grey (palette index 7) or yellow
// (11) on black (0), and the cursor on the output position, shown or hidden
// as the model has it. A blank's foreground does not show, and is not
// compared.
std::optional<std::string> differenceFrom(const Screen& model, const Emulator& emulator);

// The bytes as a terminal that erases in its own default colours (GNU
// screen) would show them on libvterm, which erases in the current
// background: each erase, and each line feed (which may scroll a row in),
// takes the default background, and black is set again after it (the
// program draws only on black). A CSI must not be split.
std::string eraseInDefaultColors(std::string_view bytes);

} // namespace kalmentro::kit

#pragma once

#include "console/screen.h"

#include <ostream>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace kalmentro::testing {

// A real terminal emulator (libvterm), 80x25, fed the bytes the program writes.
class Emulator {
public:
    enum class Theme { Dark, Light };
    static constexpr int DefaultColor = -1;

    explicit Emulator(Theme theme = Theme::Dark, int rows = ScreenRows, int columns = ScreenColumns);
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;
    ~Emulator();

    void feed(std::string_view bytes);
    void resize(int rows, int columns);

    struct CellView {
        char character; // ' ' for an erased cell
        int foreground; // palette index, or DefaultColor
        int background;
    };
    [[nodiscard]] CellView cell(Position at) const;
    [[nodiscard]] Position cursor() const; // 1-based
    [[nodiscard]] bool cursorVisible() const { return cursorVisible_; }
    [[nodiscard]] std::string row(int row) const; // the row's characters, trailing blanks cut
    [[nodiscard]] std::string text() const;       // all rows, one per line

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

inline void PrintTo(Emulator::Theme theme, std::ostream* out)
{
    *out << (theme == Emulator::Theme::Dark ? "dark theme" : "light theme");
}

} // namespace kalmentro::testing

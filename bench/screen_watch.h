#pragma once

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace kalmentro::bench {

// An 80x25 terminal emulator (libvterm) fed a program's output, to see what
// its screen shows.
class ScreenWatch {
public:
    ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;
    ~ScreenWatch();

    void feed(std::string_view bytes);

    [[nodiscard]] std::string row(int row) const; // 1-based, trailing blanks cut
    [[nodiscard]] std::string cursorRow() const;
    [[nodiscard]] char beforeCursor() const; // ' ' for an erased cell and in column 1

private:
    [[nodiscard]] char at(int row, int column) const; // 0-based

    VTerm* vterm_;
    VTermScreen* screen_;
};

} // namespace kalmentro::bench

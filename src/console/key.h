#pragma once

namespace kalmentro {

// One key press, as every platform's keyboard reports it.
struct Key {
    enum class Kind {
        Character, // printable ASCII, 32..126
        Backspace,
        Left,
        Escape,
        Enter,
        Other, // control characters, other special keys, Alt combinations, non-ASCII
    };
    Kind kind;
    char character = 0; // for Character only
    bool operator==(const Key&) const = default;
};

} // namespace kalmentro

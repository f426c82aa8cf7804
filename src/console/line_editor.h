#pragma once

#include "console/key.h"

#include <string>

namespace kalmentro {

inline constexpr int LineCapacity = 255;

// The line being typed in answer entry. Each key edits the line and says
// what the screen must do to follow it; no I/O.
class LineEditor {
public:
    struct Edit {
        enum class Kind {
            None,   // the key changes nothing
            Append, // write `character` at the output position
            Erase,  // erase `count` characters back from the output position
            Finish, // the line is complete
        };
        Kind kind = Kind::None;
        char character = 0;
        int count = 0;
    };

    Edit apply(Key key);

    [[nodiscard]] const std::string& line() const { return line_; }

private:
    std::string line_;
};

} // namespace kalmentro

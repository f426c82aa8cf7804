#pragma once

#include "console/screen.h"

#include <string_view>

namespace kalmentro {

// One change the console has made to the screen model, for the platform to
// show on the real screen. The model already holds the change; `from` is the
// output position before it.
struct ScreenChange {
    enum class Kind {
        Taken,      // the screen taken over as found: cursor hidden, rows 1-24 set to scroll
        Cleared,    // every cell blank in the current colour, position home
        Written,    // `text` written from `from` on, wrapping after column 80
        LineEnded,  // a line end given at `from` (on row 24 or 25, rows 1-24 scroll)
        ErasedBack, // the cell before `from` blanked and the position moved back onto it
        Cursor,     // the cursor shown or hidden, as the model says
    };
    Kind kind;
    Position from{1, 1};
    std::string_view text{};
};

} // namespace kalmentro

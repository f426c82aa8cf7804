#pragma once

namespace kalmentro {

// Thrown by the console to end the run early; the main sequence catches it
// and ends as normal. The reason tells the ways out apart.
struct RunEnded {
    enum class Reason {
        Break,      // the break key
        InputEnded, // the keyboard input ran out (a pipe or file)
        Lost,       // the terminal has gone away
        Terminate,  // asked to end by the system
    };
    Reason reason;
};

} // namespace kalmentro

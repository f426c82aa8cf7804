#pragma once

namespace kalmentro {

// Thrown by the console to end the run early (the break key, end of input,
// the terminal gone); the main sequence catches it and ends as normal.
struct RunEnded {};

} // namespace kalmentro

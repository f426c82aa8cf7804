#pragma once

// The terminal of the platform the program is built for.
#if defined(__EMSCRIPTEN__)
#include "console/web/web_terminal.h"
namespace kalmentro {
using PlatformTerminal = WebTerminal;
}
#elif defined(_WIN32)
#include "console/windows/windows_terminal.h"
namespace kalmentro {
using PlatformTerminal = WindowsTerminal;
}
#else
#include "console/posix/posix_terminal.h"
namespace kalmentro {
using PlatformTerminal = PosixTerminal;
}
#endif

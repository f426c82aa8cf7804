#include "console/windows/windows_control.h"

#include "console/windows/windows_keys.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace kalmentro::control {

namespace {

std::atomic<bool> BreakRequest{false};
std::atomic<bool> EndRequest{false};
std::atomic<bool> GivenBack{false};
// Made once and kept for the life of the process. Null if it could not be
// made: the terminal's waits are short enough to see the flags without it.
HANDLE Wake = nullptr;

FoundConsole Found{};
LPTOP_LEVEL_EXCEPTION_FILTER PreviousFilter = nullptr;
void (*PreviousAbortHandler)(int) = SIG_DFL;

// Windows ends a process about 5 s after a close, logoff or shutdown event
// even while its handler still runs: restoring must fit well inside that.
constexpr DWORD GiveBackLimitMs = 4000;
constexpr DWORD GiveBackLookMs = 10;

BOOL WINAPI onControl(DWORD type)
{
    const std::optional<Event::Kind> event = controlEvent(type);
    if (!event) {
        return FALSE;
    }
    if (*event == Event::Kind::Break) {
        BreakRequest = true;
        SetEvent(Wake);
        return TRUE;
    }
    EndRequest = true;
    SetEvent(Wake);
    // Looked at, not waited on: no handle that might be missing, and a bound either way.
    for (DWORD waited = 0; !GivenBack && waited < GiveBackLimitMs; waited += GiveBackLookMs) {
        Sleep(GiveBackLookMs);
    }
    return TRUE;
}

void restoreFound()
{
    if (Found.input != nullptr) {
        SetConsoleMode(Found.input, Found.inputMode);
    }
    if (Found.output != nullptr) {
        const CONSOLE_CURSOR_INFO cursor{Found.cursorSize, Found.cursorVisible ? TRUE : FALSE};
        SetConsoleCursorInfo(Found.output, &cursor);
        SetConsoleTextAttribute(Found.output, Found.attribute);
    }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception)
{
    restoreFound();
    return PreviousFilter != nullptr ? PreviousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// abort(), and so std::terminate: the process ends once this returns.
extern "C" void onAbort(int /*signal*/) { restoreFound(); }

} // namespace

void install(const FoundConsole& found)
{
    if (Wake == nullptr) {
        Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    GivenBack = false;
    Found = found;
    PreviousFilter = SetUnhandledExceptionFilter(onCrash);
    PreviousAbortHandler = std::signal(SIGABRT, onAbort);
    if (SetConsoleCtrlHandler(onControl, TRUE) == FALSE) {
        // The run goes on; only Ctrl+Break and closing the window then end it
        // without the console given back.
        std::fprintf(stderr, "kalmentro: the console's control events cannot be caught (error %lu)\n", GetLastError());
    }
}

void uninstall()
{
    SetConsoleCtrlHandler(onControl, FALSE);
    SetUnhandledExceptionFilter(PreviousFilter);
    std::signal(SIGABRT, PreviousAbortHandler);
}

void* wakeEvent() { return Wake; }

bool takeBreakRequest() { return BreakRequest.exchange(false); }
bool endRequested() { return EndRequest.load(); }

void givenBack() { GivenBack = true; }

} // namespace kalmentro::control

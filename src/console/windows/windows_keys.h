#pragma once

#include "console/key.h"
#include "console/terminal.h"

#include <cstdint>
#include <optional>

namespace kalmentro {

// The fields of the console's KEY_EVENT_RECORD as plain values, so that the
// translation builds, and is tested, on every platform.
struct KeyRecord {
    bool keyDown = true;
    std::uint16_t repeatCount = 1;
    std::uint16_t virtualKeyCode = 0;
    std::uint16_t virtualScanCode = 0;
    char16_t character = 0; // uChar.UnicodeChar
    std::uint32_t controlKeyState = 0;
};

// The values of windows.h the translation goes by (checked against it where
// it exists).
namespace vk {
inline constexpr std::uint16_t Cancel = 0x03; // Ctrl+Break
inline constexpr std::uint16_t Back = 0x08;
inline constexpr std::uint16_t Tab = 0x09;
inline constexpr std::uint16_t Return = 0x0d;
inline constexpr std::uint16_t Shift = 0x10;
inline constexpr std::uint16_t Control = 0x11;
inline constexpr std::uint16_t Menu = 0x12; // Alt
inline constexpr std::uint16_t Pause = 0x13;
inline constexpr std::uint16_t Capital = 0x14;
inline constexpr std::uint16_t Escape = 0x1b;
inline constexpr std::uint16_t Space = 0x20;
inline constexpr std::uint16_t Left = 0x25;
inline constexpr std::uint16_t Right = 0x27;
inline constexpr std::uint16_t LeftWindows = 0x5b;
inline constexpr std::uint16_t RightWindows = 0x5c;
inline constexpr std::uint16_t F1 = 0x70;
inline constexpr std::uint16_t NumLock = 0x90;
inline constexpr std::uint16_t Scroll = 0x91;
inline constexpr std::uint16_t LeftShift = 0xa0;
inline constexpr std::uint16_t RightMenu = 0xa5;
inline constexpr std::uint16_t Oem1 = 0xba; // the first key of the punctuation block
inline constexpr std::uint16_t Oem3 = 0xc0;
inline constexpr std::uint16_t Oem4 = 0xdb;
inline constexpr std::uint16_t Oem8 = 0xdf;
inline constexpr std::uint16_t Oem102 = 0xe2;
inline constexpr std::uint16_t ProcessKey = 0xe5; // held by the input method
inline constexpr std::uint16_t Packet = 0xe7;     // a character sent without a key
} // namespace vk

namespace keystate {
inline constexpr std::uint32_t RightAlt = 0x0001;
inline constexpr std::uint32_t LeftAlt = 0x0002;
inline constexpr std::uint32_t RightCtrl = 0x0004;
inline constexpr std::uint32_t LeftCtrl = 0x0008;
inline constexpr std::uint32_t Shift = 0x0010;
inline constexpr std::uint32_t Enhanced = 0x0100;
inline constexpr std::uint32_t Alt = LeftAlt | RightAlt;
inline constexpr std::uint32_t Ctrl = LeftCtrl | RightCtrl;
} // namespace keystate

namespace ctrlevent {
inline constexpr std::uint32_t C = 0;
inline constexpr std::uint32_t Break = 1;
inline constexpr std::uint32_t Close = 2;
inline constexpr std::uint32_t Logoff = 5;
inline constexpr std::uint32_t Shutdown = 6;
} // namespace ctrlevent

// What one key record brings: a key, `count` times over (a held key
// repeats), or nothing at all (count 0), as a terminal sends nothing for a
// key released or a bare Shift.
struct KeyPresses {
    Key key{Key::Kind::Other};
    int count = 0;
    bool operator==(const KeyPresses&) const = default;
};

[[nodiscard]] KeyPresses keyPresses(const KeyRecord& record);

// The event a console control event stands for; nothing for one the program
// leaves to the system. After a Terminate the system ends the process as soon
// as the handler returns.
[[nodiscard]] std::optional<Event::Kind> controlEvent(std::uint32_t type);

} // namespace kalmentro

#include "console/windows/windows_keys.h"

#ifdef _WIN32
#include <windows.h>
static_assert(kalmentro::vk::Cancel == VK_CANCEL && kalmentro::vk::Back == VK_BACK && kalmentro::vk::Tab == VK_TAB);
static_assert(kalmentro::vk::Return == VK_RETURN && kalmentro::vk::Escape == VK_ESCAPE
              && kalmentro::vk::Left == VK_LEFT);
static_assert(kalmentro::vk::Shift == VK_SHIFT && kalmentro::vk::Control == VK_CONTROL
              && kalmentro::vk::Menu == VK_MENU);
static_assert(kalmentro::vk::Capital == VK_CAPITAL && kalmentro::vk::NumLock == VK_NUMLOCK
              && kalmentro::vk::Scroll == VK_SCROLL);
static_assert(kalmentro::vk::LeftWindows == VK_LWIN && kalmentro::vk::RightWindows == VK_RWIN);
static_assert(kalmentro::vk::LeftShift == VK_LSHIFT && kalmentro::vk::RightMenu == VK_RMENU);
static_assert(kalmentro::vk::Oem1 == VK_OEM_1 && kalmentro::vk::Oem3 == VK_OEM_3 && kalmentro::vk::Oem4 == VK_OEM_4
              && kalmentro::vk::Oem8 == VK_OEM_8 && kalmentro::vk::Oem102 == VK_OEM_102);
static_assert(kalmentro::vk::ProcessKey == VK_PROCESSKEY && kalmentro::vk::Packet == VK_PACKET);
static_assert(kalmentro::vk::Right == VK_RIGHT && kalmentro::vk::F1 == VK_F1);
static_assert(kalmentro::keystate::RightAlt == RIGHT_ALT_PRESSED && kalmentro::keystate::LeftAlt == LEFT_ALT_PRESSED
              && kalmentro::keystate::RightCtrl == RIGHT_CTRL_PRESSED
              && kalmentro::keystate::LeftCtrl == LEFT_CTRL_PRESSED && kalmentro::keystate::Shift == SHIFT_PRESSED
              && kalmentro::keystate::Enhanced == ENHANCED_KEY);
static_assert(kalmentro::ctrlevent::C == CTRL_C_EVENT && kalmentro::ctrlevent::Break == CTRL_BREAK_EVENT
              && kalmentro::ctrlevent::Close == CTRL_CLOSE_EVENT && kalmentro::ctrlevent::Logoff == CTRL_LOGOFF_EVENT
              && kalmentro::ctrlevent::Shutdown == CTRL_SHUTDOWN_EVENT);
#endif

namespace kalmentro {

namespace {

// Keys that only change what other keys mean, and Ctrl+Break, whose press
// comes as the break event: a terminal sends no byte for any of them.
bool sendsNothing(std::uint16_t code)
{
    switch (code) {
    case vk::Cancel:
    case vk::Shift:
    case vk::Control:
    case vk::Menu:
    case vk::Capital:
    case vk::LeftWindows:
    case vk::RightWindows:
    case vk::NumLock:
    case vk::Scroll:
    case vk::ProcessKey:
        return true;
    default:
        return code >= vk::LeftShift && code <= vk::RightMenu;
    }
}

// The punctuation keys, where a dead key sits on many layouts.
bool isPunctuationKey(std::uint16_t code)
{
    return (code >= vk::Oem1 && code <= vk::Oem3) || (code >= vk::Oem4 && code <= vk::Oem8) || code == vk::Oem102;
}

bool isPrintableAscii(char16_t character) { return character >= 0x20 && character <= 0x7e; }

bool isHighSurrogate(char16_t character) { return character >= 0xd800 && character <= 0xdbff; }

// Ctrl+H, Ctrl+J, Ctrl+M and Ctrl+[ type the codes of Backspace, Enter and
// Esc, and count as those keys, as the same codes do from a terminal.
Key::Kind byCharacter(char16_t character)
{
    switch (character) {
    case u'\b':
        return Key::Kind::Backspace;
    case u'\n':
    case u'\r':
        return Key::Kind::Enter;
    case 0x1b:
        return Key::Kind::Escape;
    default:
        return isPrintableAscii(character) ? Key::Kind::Character : Key::Kind::Other;
    }
}

Key::Kind keyKind(const KeyRecord& record)
{
    const bool ctrl = (record.controlKeyState & keystate::Ctrl) != 0;
    const bool shift = (record.controlKeyState & keystate::Shift) != 0;
    // AltGr is reported as Ctrl and Alt together; what it types is a character.
    const bool altGr = ctrl && (record.controlKeyState & keystate::Alt) != 0 && isPrintableAscii(record.character);
    if ((record.controlKeyState & keystate::Alt) != 0 && !altGr) {
        return Key::Kind::Other;
    }
    switch (record.virtualKeyCode) {
    case vk::Back:
        return Key::Kind::Backspace;
    case vk::Return:
        return Key::Kind::Enter;
    case vk::Escape:
        return Key::Kind::Escape;
    case vk::Left:
        // With Ctrl or Shift a terminal sends another sequence, not the arrow's.
        return ctrl || shift ? Key::Kind::Other : Key::Kind::Left;
    default:
        return byCharacter(record.character);
    }
}

} // namespace

KeyPresses keyPresses(const KeyRecord& record)
{
    // A character typed as Alt and its code on the numeric keypad comes with
    // the release of Alt.
    if (!record.keyDown && record.virtualKeyCode == vk::Menu && record.character != 0
        && !isHighSurrogate(record.character)) {
        const Key::Kind kind = byCharacter(record.character);
        return {Key{kind, kind == Key::Kind::Character ? static_cast<char>(record.character) : '\0'}, 1};
    }
    if (!record.keyDown || sendsNothing(record.virtualKeyCode)) {
        return {};
    }
    // A dead key types nothing until the key after it; the first half of a
    // character beyond 16 bits waits for its second half.
    const bool ctrlOrAlt = (record.controlKeyState & (keystate::Ctrl | keystate::Alt)) != 0;
    if ((record.character == 0 && !ctrlOrAlt && isPunctuationKey(record.virtualKeyCode))
        || isHighSurrogate(record.character)) {
        return {};
    }
    const Key::Kind kind = keyKind(record);
    const char character = kind == Key::Kind::Character ? static_cast<char>(record.character) : '\0';
    return {Key{kind, character}, record.repeatCount == 0 ? 1 : record.repeatCount};
}

std::optional<Event::Kind> controlEvent(std::uint32_t type)
{
    switch (type) {
    case ctrlevent::Break:
    case ctrlevent::C: // only ever sent by another program: typed, Ctrl+C is a key
        return Event::Kind::Break;
    case ctrlevent::Close:
    case ctrlevent::Logoff:
    case ctrlevent::Shutdown:
        return Event::Kind::Terminate;
    default:
        return std::nullopt;
    }
}

} // namespace kalmentro

// The menu's keys and name entry on the edition adapter's base.

#include "base/no_throw.h"
#include "games/game_processor.h"
#include "input/game_input_lock.h"

#include <windows.h>

#include <mutex>

namespace {

enum class MenuKey { None, Toggle, Reload, Previous, Teleport, Next, Add, Delete };

// Each action has a function key and a twin on the numeric keypad or the editing block.
MenuKey MenuKeyOf(uint16_t virtualKey) {
    switch (virtualKey) {
    case VK_F1:
    case VK_NUMLOCK:
        return MenuKey::Toggle;
    case VK_F5:
    case VK_NUMPAD0:
        return MenuKey::Reload;
    case VK_F6:
    case VK_NUMPAD4:
        return MenuKey::Previous;
    case VK_F7:
    case VK_NUMPAD5:
        return MenuKey::Teleport;
    case VK_F8:
    case VK_NUMPAD6:
        return MenuKey::Next;
    case VK_F9:
    case VK_INSERT:
        return MenuKey::Add;
    case VK_F10:
    case VK_DELETE:
        return MenuKey::Delete;
    default:
        return MenuKey::None;
    }
}

constexpr char BACKSPACE = 0x08;
constexpr char TAB = 0x09;
constexpr char TAB_AS_SPACES[] = "   ";

} // namespace

// One call is one press: the menu's key input calls it once for each, not for a held key's
// repeats (input/menu_key_input.h).
bool IGameProcessor::OnKeyDown(uint16_t virtualKey) {
    const MenuKey key = MenuKeyOf(virtualKey);
    if (key == MenuKey::None) return false;
    if (key == MenuKey::Toggle) {
        {
            std::lock_guard lock(stateLock);
            menuEnabled = !menuEnabled;
            // Showing the menu always returns to browsing; a name typed so far stays in the
            // buffer until the next add empties it.
            if (menuEnabled) nameEntryActive = false;
        }
        // The game sees no keyboard or mouse data exactly while the menu is shown.
        SetGameInputLocked(menuEnabled);
        return true;
    }
    if (!menuEnabled) return false;
    if (nameEntryActive) {
        if (key == MenuKey::Add) CompleteAddPosition();
        return true;
    }
    switch (key) {
    case MenuKey::Reload:
        RefreshPositions();
        break;
    case MenuKey::Previous:
        SelectPreviousPosition();
        break;
    case MenuKey::Teleport:
        TeleportToCurrentPosition();
        break;
    case MenuKey::Next:
        SelectNextPosition();
        break;
    case MenuKey::Add:
        BeginAddPosition();
        break;
    case MenuKey::Delete:
        DeleteCurrentPosition();
        break;
    default:
        break;
    }
    return true;
}

// Typing works whether or not the menu is shown, as long as an add waits for its name.
void IGameProcessor::OnChar(uint32_t character) {
    if (!nameEntryActive) return;
    // A Unicode window hands over characters beyond 8 bits: none of them is one the name
    // takes, and their low byte is not the character typed.
    if (character > 0xFF) return;
    const char c = static_cast<char>(character);
    RunWithoutThrowing([&] {
        std::lock_guard lock(stateLock);
        if (c == BACKSPACE) {
            if (!nameBuffer.empty()) nameBuffer.pop_back();
        } else if (c == TAB) {
            nameBuffer += TAB_AS_SPACES;
        } else if (c >= 0x20 && c <= 0x7E) {
            nameBuffer += c;
        }
        if (nameBuffer.size() > MAX_NAME_LENGTH) nameBuffer.resize(MAX_NAME_LENGTH);
    });
}

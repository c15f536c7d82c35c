#include "graphics/overlay_window_proc.h"

#include "base/module_log.h"

#include "base/module_pin.h"
#include "base/slim_lock.h"
#include "input/menu_key_input.h"

#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace {

// The procedure a window had before OverlayWindowProc, and whether it was installed as a
// Unicode procedure. Kept per window: a game may create devices on more than one.
struct Predecessor {
    WNDPROC procedure;
    bool unicode;
};

SlimLock predecessorsLock;
std::map<HWND, Predecessor> predecessors;

std::optional<Predecessor> FindPredecessor(HWND window) noexcept {
    std::shared_lock lock(predecessorsLock);
    const auto entry = predecessors.find(window);
    if (entry == predecessors.end() || entry->second.procedure == nullptr) return std::nullopt;
    return entry->second;
}

void ForgetPredecessor(HWND window) noexcept {
    std::lock_guard lock(predecessorsLock);
    predecessors.erase(window);
}

} // namespace

LRESULT CALLBACK OverlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The menu's keys and the name being typed; the game's own procedure still sees every
    // message.
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR)
        TakeWindowKeyMessage(message, wParam, lParam);
    const std::optional<Predecessor> predecessor = FindPredecessor(window);
    // The handle may name another window later.
    if (message == WM_NCDESTROY) ForgetPredecessor(window);
    if (!predecessor) {
        return IsWindowUnicode(window) ? DefWindowProcW(window, message, wParam, lParam)
                                       : DefWindowProcA(window, message, wParam, lParam);
    }
    // CallWindowProc also accepts the handle that SetWindowLong hands back in place of a
    // procedure of the other character set.
    return predecessor->unicode ? CallWindowProcW(predecessor->procedure, window, message, wParam, lParam)
                                : CallWindowProcA(predecessor->procedure, window, message, wParam, lParam);
}

bool InstallOverlayWindowProc(HWND window, bool unicodeWindow, DWORD& lastError) noexcept {
    // Held until the predecessor is stored, so the window's first message waits for it.
    std::lock_guard lock(predecessorsLock);
    std::map<HWND, Predecessor>::iterator entry = predecessors.find(window);
    if (entry != predecessors.end()) {
        // Installed once already. Installing again is safe only where the procedure it replaced
        // was put back: whatever else is there now may forward to it, and replacing that would
        // make it its own predecessor.
        const Predecessor installed = entry->second;
        const LONG current =
            installed.unicode ? GetWindowLongW(window, GWL_WNDPROC) : GetWindowLongA(window, GWL_WNDPROC);
        if (current != reinterpret_cast<LONG>(installed.procedure)) return true;
        unicodeWindow = installed.unicode;
        LogLine(
            L"The game window's messages went back to the handler Vantor had taken them from: taking them "
            L"again, for the menu keys");
    } else {
        try {
            entry = predecessors.emplace(window, Predecessor{nullptr, unicodeWindow}).first;
        } catch (...) {
            lastError = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
    }
    PinModule();
    const LONG procedure = reinterpret_cast<LONG>(&OverlayWindowProc);
    SetLastError(0);
    const LONG previous = unicodeWindow ? SetWindowLongW(window, GWL_WNDPROC, procedure)
                                        : SetWindowLongA(window, GWL_WNDPROC, procedure);
    if (previous == 0) {
        lastError = GetLastError();
        LogLine(L"The game window's messages (%ls window) cannot be taken, so the menu keys do not work: %ls",
                unicodeWindow ? L"Unicode" : L"ANSI", SystemErrorText(lastError).text);
        predecessors.erase(entry);
        return false;
    }
    entry->second.procedure = reinterpret_cast<WNDPROC>(previous);
    LogLine(L"Menu keys taken from the game window's messages (%ls window)",
            unicodeWindow ? L"Unicode" : L"ANSI");
    return true;
}

#include "game_window.h"

#include "event_output.h"

namespace {

const char* MessageName(UINT message) {
    switch (message) {
    case WM_KEYDOWN:
        return "WM_KEYDOWN";
    case WM_KEYUP:
        return "WM_KEYUP";
    case WM_CHAR:
        return "WM_CHAR";
    case WM_SYSKEYDOWN:
        return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP:
        return "WM_SYSKEYUP";
    default:
        return nullptr;
    }
}

// Presses (first key-downs, not repeats) and releases of each key that reached the game's
// window procedure.
unsigned keyPresses[256] = {};
// Both tables belong to the file, not to one window, and nothing here resets them. To detect a
// particular press, compare with the count read before sending it.
unsigned keyReleases[256] = {};

bool ReportKeyMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const char* name = MessageName(message);
    if (!name) return false;
    if ((message == WM_KEYUP || message == WM_SYSKEYUP) && wParam < 256) ++keyReleases[wParam];
    // Bit 30 of lParam is set when the key was already down, so one down followed by five repeats
    // counts as one press, though six messages are reported.
    if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && wParam < 256 && !(lParam & (1u << 30)))
        ++keyPresses[wParam];
    Report(JsonLine("window_message").Text("message", name).Number("wparam", static_cast<long long>(wParam)));
    return true;
}

LRESULT CALLBACK GameProcedureA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ReportKeyMessage(message, wParam, lParam);
    // Destroying the window here makes IsWindow fail in Pump, which is how the caller learns that
    // the window is gone.
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK GameProcedureW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ReportKeyMessage(message, wParam, lParam);
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// How long a hardware key may take to come through before the session gives up on it (a
// guard against a broken input queue, not a time any key waits for).
constexpr DWORD KEY_GUARD_MS = 60000;

// A borderless game window, as games use; the X11 driver also closes it without waiting for
// a window manager that Xvfb does not have.
constexpr DWORD WINDOW_STYLE = WS_POPUP;

constexpr char CLASS_NAME_A[] = "VantorStandInGameA";
constexpr wchar_t CLASS_NAME_W[] = L"VantorStandInGameW";

// Packs lParam as Windows does: repeat count 1, scan code from bit 16, extended flag in bit 24,
// and for a release bits 30 and 31. An extended key with scan code 0x4B gives 0x014B0001 down and
// 0xC14B0001 up. The down leaves bit 30 clear, so it counts as a fresh press.
LPARAM KeyParameter(const ScriptKey& key, bool up) {
    UINT scan = MapVirtualKeyW(key.virtualKey, MAPVK_VK_TO_VSC) & 0xFF;
    LPARAM value = 1 | (static_cast<LPARAM>(scan) << 16);
    if (IsExtendedKey(key.virtualKey)) value |= 1u << 24;
    if (up) value |= (1u << 30) | (1u << 31);
    return value;
}

} // namespace

GameWindow::GameWindow(bool unicode, bool visible, int width, int height, const char* title)
    : unicode_(unicode) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, WINDOW_STYLE, FALSE);
    int outerWidth = frame.right - frame.left;
    int outerHeight = frame.bottom - frame.top;
    if (unicode_) {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = GameProcedureW;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = CLASS_NAME_W;
        RegisterClassExW(&windowClass);
        window_ = CreateWindowExW(0, CLASS_NAME_W, WideFromUtf8(title).c_str(), WINDOW_STYLE, 0, 0,
                                  outerWidth, outerHeight, nullptr, nullptr, instance, nullptr);
    } else {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = GameProcedureA;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        windowClass.lpszClassName = CLASS_NAME_A;
        RegisterClassExA(&windowClass);
        window_ = CreateWindowExA(0, CLASS_NAME_A, title, WINDOW_STYLE, 0, 0, outerWidth, outerHeight,
                                  nullptr, nullptr, instance, nullptr);
    }
    if (window_) {
        if (visible) ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        SetFocus(window_);
        UpdateWindow(window_);
    }
    Report(JsonLine("window")
               .Flag("created", window_ != nullptr)
               .Flag("unicode", window_ && IsWindowUnicode(window_))
               .Flag("visible", window_ && IsWindowVisible(window_))
               .Number("width", width)
               .Number("height", height));
}

GameWindow::~GameWindow() {
    // After WM_CLOSE the handle is stale, because the procedure has already destroyed the window.
    if (!window_ || !IsWindow(window_)) return;
    DestroyWindow(window_);
}

bool GameWindow::Pump() {
    MSG message;
    if (unicode_) {
        // The null filter also lets through WM_QUIT, which belongs to no window. TranslateMessage
        // is not called, so a key-down makes no WM_CHAR; PostKeyPress posts that itself, and
        // translating here would type the character twice.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) closed_ = true;
            DispatchMessageW(&message);
        }
    } else {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) closed_ = true;
            DispatchMessageA(&message);
        }
    }
    return !closed_ && IsWindow(window_);
}

void GameWindow::PostKeyPress(const ScriptKey& key) {
    auto post = unicode_ ? PostMessageW : PostMessageA;
    // The system delivers F10 as a system key.
    bool systemKey = key.virtualKey == VK_F10;
    post(window_, systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN, key.virtualKey, KeyParameter(key, false));
    if (key.character) {
        post(window_, WM_CHAR, static_cast<unsigned char>(key.character), KeyParameter(key, false));
    }
    post(window_, systemKey ? WM_SYSKEYUP : WM_KEYUP, key.virtualKey, KeyParameter(key, true));
}

UINT GameWindow::SendHardwareKey(const ScriptKey& key, bool down, bool up,
                                 const std::function<bool()>& arrived) {
    SetForegroundWindow(window_);
    INPUT inputs[2] = {};
    UINT count = 0;
    // The down goes into the array before the up, so both together make one tap; if just one is
    // asked for, count is 1.
    for (const bool release : {false, true}) {
        if (release ? !up : !down) continue;
        INPUT& input = inputs[count++];
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(key.virtualKey);
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key.virtualKey, MAPVK_VK_TO_VSC));
        input.ki.dwFlags =
            (release ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(key.virtualKey) ? KEYEVENTF_EXTENDEDKEY : 0);
    }
    const UINT sent = SendInput(count, inputs, sizeof(INPUT));
    const DWORD start = GetTickCount();
    // Waits only if the queue took all the events. The unsigned difference stays right when the
    // tick count wraps. The 50 ms limit has `arrived` asked again even when no message comes, as
    // when it depends on a DirectInput buffer.
    while (sent == count && !arrived() && GetTickCount() - start < KEY_GUARD_MS) {
        if (!Pump()) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return sent;
}

unsigned GameWindow::KeyDowns(unsigned virtualKey) const { return keyPresses[virtualKey & 0xFF]; }

unsigned GameWindow::KeyUps(unsigned virtualKey) const { return keyReleases[virtualKey & 0xFF]; }

void GameWindow::SendHardwareMouse(int dx, int dy, Button button) {
    SetForegroundWindow(window_);
    // The move comes first, so the button acts at the new position. None sends one event, Down or
    // Up two, Click three. The distances are relative, as MOUSEEVENTF_ABSOLUTE is not set.
    INPUT inputs[3] = {};
    for (auto& input : inputs) input.type = INPUT_MOUSE;
    inputs[0].mi.dx = dx;
    inputs[0].mi.dy = dy;
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE;
    UINT count = 1;
    if (button == Button::Click || button == Button::Down) inputs[count++].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    if (button == Button::Click || button == Button::Up) inputs[count++].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    UINT sent = SendInput(count, inputs, sizeof(INPUT));
    Report(JsonLine("hardware_mouse")
               .Number("dx", dx)
               .Number("dy", dy)
               .Flag("click", button == Button::Click)
               .Text("button", button == Button::Down ? "down"
                               : button == Button::Up ? "up"
                                                      : "")
               .Number("sent", sent));
}

bool GameWindow::ProcedureReplaced() const {
    // The query must match the window's character set: the other variant can return a handle
    // instead of the address, and an untouched window would then look replaced.
    if (unicode_)
        return GetWindowLongPtrW(window_, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(GameProcedureW);
    return GetWindowLongPtrA(window_, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(GameProcedureA);
}

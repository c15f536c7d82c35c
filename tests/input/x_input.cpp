#include "input/x_input.h"

#include "input/menu_key_input.h"

namespace {

constexpr wchar_t CLASS_NAME[] = L"VantorInputTest";

int keyUps[256] = {};
int buttonUps = 0;

// Key messages reach the menu as the module's window procedure passes them on.
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR)
        TakeWindowKeyMessage(message, wParam, lParam);
    if (message == WM_KEYUP) ++keyUps[wParam & 0xFF];
    if (message == WM_LBUTTONUP) ++buttonUps;
    return DefWindowProcW(window, message, wParam, lParam);
}

// A held key repeats, and each repeat is a message: a bounded batch per round keeps the
// pump from chasing them under a slow emulator.
void PumpSome() {
    MSG message;
    for (int i = 0; i < 32 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

TestWindow::TestWindow() : title_("Vantor input test " + std::to_string(GetCurrentProcessId())) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = CLASS_NAME;
    RegisterClassW(&windowClass);
    const std::wstring title(title_.begin(), title_.end());
    window_ = CreateWindowExW(0, CLASS_NAME, title.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                              nullptr, windowClass.hInstance, nullptr);
    SetForegroundWindow(window_);
    SetFocus(window_);
    UpdateWindow(window_);
    PumpSome();
}

TestWindow::~TestWindow() {
    if (window_) DestroyWindow(window_);
    PumpSome();
}

int WindowKeyUps(UINT virtualKey) { return keyUps[virtualKey & 0xFF]; }

int WindowLeftButtonUps() { return buttonUps; }

bool StartXdotool(const std::string& commands) {
    // Bounded, so that a run that cannot find its window does not outlive the test.
    std::string commandLine = "/usr/bin/timeout 60 /usr/bin/xdotool " + commands;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    return true;
}

bool XdotoolOnWindow(const TestWindow& window, const std::string& commands) {
    // Only a mapped window takes the focus: a focus request before Wine maps it fails and
    // ends the run.
    return StartXdotool("search --sync --onlyvisible --limit 1 --name \"^" + window.title() +
                        "$\" windowfocus %1 mousemove --window %1 100 100 " + commands);
}

bool PumpUntil(const std::function<bool()>& done) {
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (true) {
        PumpSome();
        if (done()) return true;
        if (GetTickCount64() > deadline) return false;
        Sleep(10);
    }
}

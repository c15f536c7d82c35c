#include "standin/session_desktop.h"

#include <thread>

namespace {

LRESULT CALLBACK KeeperProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

SessionDesktop& SessionDesktop::Get() {
    static SessionDesktop desktop;
    return desktop;
}

SessionDesktop::SessionDesktop() : name_(L"vantor-standin-" + std::to_wstring(GetCurrentProcessId())) {
    desktop_ = CreateDesktopW(name_.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (desktop_) std::thread([this] { KeepAlive(); }).detach();
}

// The desktop's first window starts the system process that serves it; the keeper's window
// keeps it serving. The window is made before any session needs the desktop: under a loaded
// system that start can take longer than a session would wait for it, so the keeper tries
// again until it is there.
void SessionDesktop::KeepAlive() {
    if (!SetThreadDesktop(desktop_)) {
        SetEvent(ready_);
        return;
    }
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = KeeperProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VantorSessionDesktopKeeper";
    RegisterClassW(&windowClass);
    HWND window = nullptr;
    while (!window) {
        window = CreateWindowW(windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               windowClass.hInstance, nullptr);
        if (!window) Sleep(100);
    }
    SetEvent(ready_);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

bool SessionDesktop::StartProcess(std::wstring& commandLine, const wchar_t* folder, STARTUPINFOW startup,
                                  PROCESS_INFORMATION& process) {
    if (desktop_) {
        // Sessions start once the desktop serves windows (the guard only keeps a broken
        // system from hanging the tests; the test that follows then says what failed).
        WaitForSingleObject(ready_, 600000);
        startup.lpDesktop = name_.data();
    }
    BOOL started = FALSE;
    DWORD error = 0;
    std::thread([&] {
        if (desktop_) SetThreadDesktop(desktop_);
        started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder,
                                 &startup, &process);
        error = GetLastError();
    }).join();
    SetLastError(error);
    return started;
}

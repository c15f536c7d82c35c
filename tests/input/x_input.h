#pragma once

#include <windows.h>

#include <functional>
#include <string>

// A shown top-level window for the devices' cooperative level, at the top-left corner of the
// virtual display, with a title of its own so the X tools find it. Its key messages reach the
// menu as through the module's window procedure.
class TestWindow {
  public:
    TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow();

    HWND handle() const { return window_; }
    const std::string& title() const { return title_; }

  private:
    HWND window_ = nullptr;
    std::string title_;
};

// The key-up messages of a virtual key, and the left button's releases, that the test windows
// received.
int WindowKeyUps(UINT virtualKey);
int WindowLeftButtonUps();

// Starts /usr/bin/xdotool with `commands` (its chained command syntax, run in order). Wine
// gives no handle for a Unix program: callers wait for the effect they expect.
bool StartXdotool(const std::string& commands);

// Gives the window the X keyboard focus and puts the pointer on it (the display has no window
// manager), then runs `commands`, all in one xdotool run so their order holds.
bool XdotoolOnWindow(const TestWindow& window, const std::string& commands);

// Dispatches the thread's messages (Wine turns X input into DirectInput data there) until
// `done` holds, for at most 60 seconds; returns whether it held.
bool PumpUntil(const std::function<bool()>& done);

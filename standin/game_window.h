#pragma once

#include "key_names.h"

#include <windows.h>

#include <functional>

// The game's window: a Unicode window for World, an ANSI one for the other editions, as
// their adapters expect when they subclass it. It reports the key messages that reach its
// own procedure, so a session shows what the module passed on.
class GameWindow {
  public:
    // A window that is never shown still renders, takes key messages and has the input
    // focus; under Xvfb without a window manager, Wine takes two seconds to close a shown one.
    GameWindow(bool unicode, bool visible, int width, int height, const char* title);
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;
    ~GameWindow();

    HWND Handle() const { return window_; }
    bool Unicode() const { return unicode_; }

    // Dispatches every waiting message; false once the window was closed.
    bool Pump();

    // Posts WM_KEYDOWN, WM_CHAR (when the key types one) and WM_KEYUP, as the system
    // delivers a key press to the focused window.
    void PostKeyPress(const ScriptKey& key);

    // Sends the key's down, its up, or both, through the system input queue, which DirectInput
    // also reads; then dispatches the window's messages until `arrived` holds (a guard ends the
    // wait after a minute). Returns how many events the queue took.
    UINT SendHardwareKey(const ScriptKey& key, bool down, bool up, const std::function<bool()>& arrived);

    // The key-down (not repeated) and key-up messages of a virtual key that reached the window.
    unsigned KeyDowns(unsigned virtualKey) const;
    unsigned KeyUps(unsigned virtualKey) const;

    enum class Button { None, Click, Down, Up };
    // Moves the mouse (and clicks, presses or releases the left button) through the system
    // input queue.
    void SendHardwareMouse(int dx, int dy, Button button);

    // Whether someone replaced the window procedure this window was created with.
    bool ProcedureReplaced() const;

  private:
    bool unicode_;
    HWND window_ = nullptr;
    bool closed_ = false;
};

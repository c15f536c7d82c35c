#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// Watches, on its own thread, for a message box with the given caption shown by one process
// (this one, until WatchProcess names another), notes its text and buttons, and answers it
// with `answer` (IDYES, IDNO, IDCANCEL). Boxes of other processes (tests running beside
// this one) are left alone.
// The thread makes its first window call before the constructor returns: under Wine a
// thread's first user32 call can wait for the loader lock.
class MessageBoxWatcher {
  public:
    MessageBoxWatcher(std::wstring caption, int answer);
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
    ~MessageBoxWatcher();

    void WatchProcess(DWORD processId) { processId_ = processId; }
    bool Seen() const { return seen_; }
    std::wstring Text() const;
    // Whether the box had exactly the Yes, No and Cancel buttons.
    bool HadYesNoCancel() const { return yesNoCancel_; }

  private:
    void Watch();

    HWND FindBox() const;

    std::wstring caption_;
    int answer_;
    std::atomic<DWORD> processId_;
    std::atomic<bool> started_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> seen_{false};
    std::atomic<bool> yesNoCancel_{false};
    mutable std::mutex mutex_;
    std::wstring text_;
    std::thread thread_;
};

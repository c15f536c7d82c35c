/*
 * A worker thread polls for a top-level window that matches both caption and process id, copies
 * its text under the mutex, records its buttons and posts the chosen answer. The constructor
 * returns once a first search is done, and the destructor ends the polling and joins. Text and
 * button result are stored before seen_, so a caller that finds Seen() true can read both.
 */
#include "games/message_box_watcher.h"

#include <vector>

namespace {

std::wstring WindowText(HWND window) {
    // One extra character holds the terminator, which GetWindowTextW does not count in its result.
    // For "Yes" the buffer starts with 4 characters and is cut back to 3.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

std::vector<HWND> Children(HWND window) {
    std::vector<HWND> children;
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

} // namespace

MessageBoxWatcher::MessageBoxWatcher(std::wstring caption, int answer)
    : caption_(std::move(caption)), answer_(answer), processId_(GetCurrentProcessId()) {
    thread_ = std::thread([this] {
        GetDesktopWindow();
        FindBox();
        started_ = true;
        Watch();
    });
    while (!started_) Sleep(1);
}

MessageBoxWatcher::~MessageBoxWatcher() {
    // Both loops in Watch test stop_, so it has to be set before the join or the thread might
    // never end.
    stop_ = true;
    thread_.join();
}

std::wstring MessageBoxWatcher::Text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

// FindWindowEx compares captions without sending messages, so a window of a thread that
// does not pump messages cannot block the search.
HWND MessageBoxWatcher::FindBox() const {
    HWND window = nullptr;
    // Passing the last hit back in resumes the search behind it, so another process's box with the
    // same caption is stepped over.
    while ((window = FindWindowExW(nullptr, window, nullptr, caption_.c_str())) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId_) return window;
    }
    return nullptr;
}

void MessageBoxWatcher::Watch() {
    while (!stop_) {
        HWND box = FindBox();
        if (box && IsWindowVisible(box)) {
            std::wstring text;
            size_t buttons = 0;
            for (HWND child : Children(box)) {
                wchar_t className[32] = {};
                GetClassNameW(child, className, 32);
                // Empty static controls are skipped so that they cannot replace the text; of
                // several with text, the last one wins.
                if (lstrcmpiW(className, L"Static") == 0 && GetWindowTextLengthW(child) > 0)
                    text = WindowText(child);
                if (lstrcmpiW(className, L"Button") == 0 && IsWindowVisible(child)) ++buttons;
            }
            {
                std::lock_guard lock(mutex_);
                text_ = text;
            }
            yesNoCancel_ =
                buttons == 3 && GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO) && GetDlgItem(box, IDCANCEL);
            seen_ = true;
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer_, BN_CLICKED), 0);
            // One box per watcher: wait until it is gone.
            while (!stop_ && IsWindow(box)) Sleep(20);
            return;
        }
        Sleep(20);
    }
}

/*
 * A helper thread scans the top-level windows about every 20 ms and handles each visible dialog of
 * this process. Each pass runs from Watch through VisitWindow and the static Visit into Inspect,
 * which reads the box, takes the first armed answer that fits, reports both and posts the button
 * press. Arm may run on another thread, so lock_ guards answers_; seen_ is used on the helper
 * thread alone and needs no lock.
 */
#include "message_box_watcher.h"

#include "event_output.h"

#include <windows.h>

#include <algorithm>
#include <future>
#include <optional>
#include <vector>

namespace {

std::wstring WindowText(HWND window) {
    wchar_t buffer[2048] = {};
    // Longer text is cut to 2047 characters; if the call fails, the zeroed buffer gives an empty
    // string.
    GetWindowTextW(window, buffer, static_cast<int>(std::size(buffer)));
    return buffer;
}

std::wstring ClassName(HWND window) {
    wchar_t buffer[64] = {};
    GetClassNameW(window, buffer, static_cast<int>(std::size(buffer)));
    return buffer;
}

BOOL CALLBACK KeepLongestStatic(HWND child, LPARAM param) {
    auto& best = *reinterpret_cast<std::wstring*>(param);
    if (_wcsicmp(ClassName(child).c_str(), L"Static") == 0) {
        std::wstring text = WindowText(child);
        // Of two equally long texts the first one found stays.
        if (text.size() > best.size()) best = text;
    }
    return TRUE;
}

BOOL CALLBACK StopAtFirst(HWND, LPARAM) { return FALSE; }

BOOL CALLBACK VisitWindow(HWND window, LPARAM param);

// The message text: the box's text control, else its longest static control.
std::wstring BoxText(HWND box) {
    if (HWND control = GetDlgItem(box, 0xFFFF)) {
        std::wstring text = WindowText(control);
        if (!text.empty()) return text;
    }
    std::wstring longest;
    EnumChildWindows(box, KeepLongestStatic, reinterpret_cast<LPARAM>(&longest));
    return longest;
}

} // namespace

MessageBoxWatcher::~MessageBoxWatcher() { Stop(); }

// Names match in lower case only. 0 means an unknown name, as no button listed here has that id.
int MessageBoxWatcher::ButtonId(const std::string& name) {
    if (name == "ok") return IDOK;
    if (name == "cancel") return IDCANCEL;
    if (name == "abort") return IDABORT;
    if (name == "retry") return IDRETRY;
    if (name == "ignore") return IDIGNORE;
    if (name == "yes") return IDYES;
    if (name == "no") return IDNO;
    return 0;
}

void MessageBoxWatcher::Arm(Answer answer) {
    std::lock_guard guard(lock_);
    answers_.push_back(std::move(answer));
}

void MessageBoxWatcher::Start() {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] {
        // First window calls of this thread, made while no loader lock is held.
        GetDesktopWindow();
        // The callback ends the enumeration at the first window, since only the call itself
        // matters here.
        EnumWindows(StopAtFirst, 0);
        GetClassNameW(GetDesktopWindow(), nullptr, 0);
        ready.set_value();
        Watch();
    });
    started.wait();
}

void MessageBoxWatcher::Stop() {
    // The loop tests the flag once per round, so the join can last one pass plus the sleep.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void MessageBoxWatcher::Watch() {
    while (!stop_) {
        EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(this));
        Sleep(20);
    }
}

namespace {

BOOL CALLBACK VisitWindow(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && ClassName(window) == L"#32770")
        MessageBoxWatcher::Visit(reinterpret_cast<MessageBoxWatcher*>(param), window);
    return TRUE;
}

} // namespace

void MessageBoxWatcher::Visit(MessageBoxWatcher* watcher, void* window) { watcher->Inspect(window); }

void MessageBoxWatcher::Inspect(void* handle) {
    HWND box = static_cast<HWND>(handle);
    if (std::find(seen_.begin(), seen_.end(), handle) != seen_.end()) return;
    std::wstring text = BoxText(box);
    if (text.empty()) return; // not filled in yet; look again on the next round
    // Marked only after the text test: a box recorded while still empty would never be reported or
    // answered.
    seen_.push_back(handle);
    if (seen_.size() > 64) seen_.pop_front();

    std::wstring caption = WindowText(box);
    std::vector<long long> buttons;
    for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
        if (GetDlgItem(box, id)) buttons.push_back(id);
    }

    std::optional<Answer> answer;
    {
        // The lock spans search and erase, because an Arm in between would invalidate the
        // iterator. With "ok" armed for any caption and then "retry" for "Error", a box titled
        // "Error" gets "ok": order decides, not the closer match.
        std::lock_guard guard(lock_);
        auto match = std::find_if(answers_.begin(), answers_.end(),
                                  [&](const Answer& a) { return a.caption.empty() || a.caption == caption; });
        if (match != answers_.end()) {
            answer = *match;
            answers_.erase(match);
        }
    }

    JsonLine line("message_box");
    line.Wide("caption", caption).Wide("text", text).Raw("buttons", JsonNumberArray(buttons));
    if (answer) {
        line.Text("answer", answer->buttonName);
    } else {
        line.Null("answer");
    }
    Report(line);
    if (answer) {
        // Posted rather than sent, so this thread does not wait for the box to handle the click.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer->buttonId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, answer->buttonId)));
    }
}

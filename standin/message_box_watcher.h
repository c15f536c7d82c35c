#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// Finds the message boxes of this process from a helper thread, reports their caption and
// text, and presses the answers the script armed, in order. The thread makes its first
// window calls before Start returns: under Wine a thread's first user32 call can wait for
// the loader lock, which the loading thread holds while the module's box is up.
class MessageBoxWatcher {
  public:
    struct Answer {
        int buttonId = 0;
        std::string buttonName;
        std::wstring caption; // empty: any caption
    };

    MessageBoxWatcher() = default;
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
    ~MessageBoxWatcher();

    void Arm(Answer answer);
    void Start();
    void Stop();

    static int ButtonId(const std::string& name);
    static void Visit(MessageBoxWatcher* watcher, void* window); // from the window enumeration

  private:
    void Watch();
    void Inspect(void* window);

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::deque<Answer> answers_;
    std::deque<void*> seen_;
};

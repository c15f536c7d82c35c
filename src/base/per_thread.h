#pragma once

#include <windows.h>

#include <memory>

// One T per thread, made on the thread's first use and kept for the rest of the process: for
// buffers the game's threads reuse from call to call, so that a call allocates nothing once its
// thread has made one (a thread ended at process exit then never dies inside the heap's lock on
// the module's account, and the exit's own allocations do not wait for it). Windows' own
// thread slots, not thread_local, whose destructors would keep the module from ever unloading;
// nothing is freed at a thread's end (the module is told of none) or at unload, so a slot and
// one T per thread stay taken.
template <typename T>
class PerThread {
  public:
    PerThread() noexcept : slot_(TlsAlloc()) {}
    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;

    // This thread's T; null when none can be made.
    T* Get() noexcept {
        if (slot_ == TLS_OUT_OF_INDEXES) return nullptr;
        if (auto* value = static_cast<T*>(TlsGetValue(slot_))) return value;
        try {
            auto made = std::make_unique<T>();
            if (!TlsSetValue(slot_, made.get())) return nullptr;
            return made.release();
        } catch (...) {
            return nullptr;
        }
    }

  private:
    DWORD slot_;
};

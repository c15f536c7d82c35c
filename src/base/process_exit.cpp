#include "base/process_exit.h"

#include <windows.h>

#include <atomic>

namespace {

using ShutdownQuery = BOOLEAN(WINAPI*)();

// Read after the library's static objects are destroyed (their destructors ask): constant-
// initialised atomics have nothing to destroy.
constinit std::atomic<bool> exiting{false};
constinit std::atomic<ShutdownQuery> loaderShuttingDown{nullptr};

} // namespace

void WatchForProcessExit() noexcept {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return;
    loaderShuttingDown.store(reinterpret_cast<ShutdownQuery>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress"))));
}

void MarkProcessExiting() noexcept { exiting.store(true); }

bool ProcessExiting() noexcept {
    if (exiting.load(std::memory_order_relaxed)) return true;
    const ShutdownQuery query = loaderShuttingDown.load(std::memory_order_relaxed);
    return query != nullptr && query() != FALSE;
}

#include "redirect/open_trace.h"

#include "base/module_log.h"
#include "base/slim_lock.h"
#include "redirect/open_trace_text.h"

#include <atomic>
#include <mutex>

namespace {

SlimLock traceLock;
HANDLE traceFile = INVALID_HANDLE_VALUE; // under traceLock
unsigned long traceBytes = 0;            // under traceLock
std::atomic<bool> traceActive{false};

void CloseTrace() noexcept {
    traceActive = false;
    if (traceFile != INVALID_HANDLE_VALUE) CloseHandle(traceFile);
    traceFile = INVALID_HANDLE_VALUE;
}

// Under traceLock. A write that fails, or the cap, ends the trace.
void WriteTrace(std::string_view line) noexcept {
    if (traceFile == INVALID_HANDLE_VALUE) return;
    constexpr size_t STOP_SIZE = sizeof OPEN_TRACE_STOP_LINE - 1;
    const bool full = traceBytes + line.size() + STOP_SIZE > MAX_OPEN_TRACE_BYTES;
    if (full) line = std::string_view(OPEN_TRACE_STOP_LINE, STOP_SIZE);
    DWORD done = 0;
    if (!WriteFile(traceFile, line.data(), static_cast<DWORD>(line.size()), &done, nullptr) ||
        done != line.size() || full) {
        CloseTrace();
        return;
    }
    traceBytes += done;
}

TraceClock ClockOf(const SYSTEMTIME& time) {
    return {time.wHour, time.wMinute, time.wSecond, time.wMilliseconds};
}

} // namespace

bool StartOpenTrace(const std::filesystem::path& modsFolder, std::wstring_view version) noexcept {
    try {
        std::lock_guard lock(traceLock);
        CloseTrace();
        traceBytes = 0;
        traceFile = CreateFileW((modsFolder / L"Vantor-opens.log").c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (traceFile == INVALID_HANDLE_VALUE) return false;
        SYSTEMTIME now;
        GetLocalTime(&now);
        traceActive = true;
        WriteTrace(FormatOpenTraceHeader(version, now.wYear, now.wMonth, now.wDay, ClockOf(now)));
        return traceActive;
    } catch (...) {
        CloseTrace();
        return false;
    }
}

void StopOpenTrace() noexcept {
    std::lock_guard lock(traceLock);
    CloseTrace();
}

bool OpenTraceActive() noexcept { return traceActive.load(std::memory_order_relaxed); }

void TraceOpen(const wchar_t* name, std::wstring_view key, const wchar_t* target, DWORD access,
               DWORD disposition, HANDLE result, DWORD error) noexcept {
    try {
        SYSTEMTIME now;
        GetLocalTime(&now);
        TracedOpen open;
        open.time = ClockOf(now);
        open.thread = GetCurrentThreadId();
        open.name = name ? std::wstring_view(name) : std::wstring_view();
        open.key = key;
        const std::wstring_view targetView = target ? std::wstring_view(target) : std::wstring_view();
        open.target = target ? &targetView : nullptr;
        open.access = access;
        open.disposition = disposition;
        std::string line;
        line.reserve(256 + 3 * (open.name.size() + key.size() + targetView.size()));
        if (result == INVALID_HANDLE_VALUE) {
            open.error = error != 0 ? error : ERROR_GEN_FAILURE;
            const SystemErrorText message(open.error);
            open.errorText = message.text;
            AppendOpenTraceLine(open, line);
        } else {
            AppendOpenTraceLine(open, line);
        }
        std::lock_guard lock(traceLock);
        WriteTrace(line);
    } catch (...) {
    }
}

/*
 * Owns the process-wide trace file and feeds it whole lines. StartOpenTrace opens it and writes
 * the header, TraceOpen formats one open into a per-thread string and passes it on in a single
 * Write, and StopOpenTrace closes it. The two functions that format text catch what is thrown, so
 * a failure in tracing does not reach the file open being traced.
 */
#include "redirect/open_trace.h"

#include "base/capped_file.h"
#include "base/module_log.h"
#include "base/per_thread.h"
#include "redirect/open_trace_text.h"

namespace {

CappedFile traceFile(MAX_OPEN_TRACE_BYTES, OPEN_TRACE_STOP_LINE);
PerThread<std::string> threadLines;

TraceClock ClockOf(const SYSTEMTIME& time) {
    return {time.wHour, time.wMinute, time.wSecond, time.wMilliseconds};
}

} // namespace

bool StartOpenTrace(const std::filesystem::path& modsFolder, std::wstring_view version) noexcept {
    try {
        if (!traceFile.Open(modsFolder / L"Vantor-opens.log")) return false;
        SYSTEMTIME now;
        GetLocalTime(&now);
        traceFile.Write(FormatOpenTraceHeader(version, now.wYear, now.wMonth, now.wDay, ClockOf(now)));
        // Asked again after the header, since a failed write ends the trace.
        return traceFile.Active();
    } catch (...) {
        traceFile.Close();
        return false;
    }
}

void StopOpenTrace() noexcept { traceFile.Close(); }

bool OpenTraceActive() noexcept { return traceFile.Active(); }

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
        // The thread's own line from open to open: once it has one, an open allocates nothing here.
        std::string own;
        std::string* kept = threadLines.Get();
        std::string& line = kept ? *kept : own;
        line.clear();
        // A UTF-16 unit takes at most three bytes in UTF-8, and 256 is the allowance for the other
        // fields. Escaped control characters take four, so the string may still grow.
        line.reserve(256 + 3 * (open.name.size() + key.size() + targetView.size()));
        if (result == INVALID_HANDLE_VALUE) {
            // The line format reads error 0 as success, so a failed open that left no code needs a
            // non-zero one.
            open.error = error != 0 ? error : ERROR_GEN_FAILURE;
            const SystemErrorText message(open.error);
            // This is a view, so the line has to be appended while `message` is still in scope.
            open.errorText = message.text;
            AppendOpenTraceLine(open, line);
        } else {
            AppendOpenTraceLine(open, line);
        }
        traceFile.Write(line);
    } catch (...) {
    }
}

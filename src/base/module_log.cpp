/*
 * Turns a printf-style call into one UTF-8 line and hands it to a size-capped file shared by all
 * callers. A line passes through Compose, which stamps and flattens it, then through Utf8, and is
 * written only while the file is active. StartModuleLog must therefore have opened the file first;
 * before that, and after StopModuleLog, lines are dropped.
 */
#include "base/module_log.h"

#include "base/capped_file.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr char STOP_LINE[] = "The log stops here: it has reached its limit of 1 MiB\r\n";

CappedFile logFile(MAX_MODULE_LOG_BYTES, STOP_LINE);

// The first conversion call only measures, the second fills the buffer. Empty text returns early
// because WideCharToMultiByte fails on a length of 0.
std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring Compose(const wchar_t* format, va_list arguments) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t stamp[32];
    std::swprintf(stamp, 32, L"%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    va_list copy;
    // Measuring uses up the argument list it is given, so it gets a copy and the original stays
    // fresh for the real formatting below.
    va_copy(copy, arguments);
    const int length = _vscwprintf(format, copy);
    va_end(copy);
    if (length < 0) return {};
    std::wstring line(stamp);
    const size_t start = line.size();
    // The extra character is room for the terminator, cut off again afterwards: a 24-character
    // stamp and 10 characters of text make 35, then 34, then 36 with the line end.
    line.resize(start + static_cast<size_t>(length) + 1);
    _vsnwprintf(line.data() + start, static_cast<size_t>(length) + 1, format, arguments);
    line.resize(start + static_cast<size_t>(length));
    // One event, one line: line ends inside the text (a file name may hold them) become spaces.
    for (size_t i = start; i < line.size(); ++i) {
        if (line[i] == L'\r' || line[i] == L'\n') line[i] = L' ';
    }
    line += L"\r\n";
    return line;
}

} // namespace

void StartModuleLog(const std::filesystem::path& modsFolder) noexcept {
    try {
        logFile.Close();
        const DWORD attributes = GetFileAttributesW(modsFolder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
        const std::filesystem::path path = modsFolder / L"Vantor.log";
        // The previous run's log stays readable beside this one's.
        MoveFileExW(path.c_str(), (modsFolder / L"Vantor.log.1").c_str(), MOVEFILE_REPLACE_EXISTING);
        // Called before the file-open hook is attached: this open is the system's own.
        logFile.Open(path);
    } catch (...) {
        logFile.Close();
    }
}

void StopModuleLog() noexcept { logFile.Close(); }

bool ModuleLogActive() noexcept { return logFile.Active(); }

void LogLine(const wchar_t* format, ...) noexcept {
    if (!logFile.Active()) return;
    va_list arguments;
    va_start(arguments, format);
    // Exceptions are caught here so that va_end runs on either path.
    try {
        logFile.Write(Utf8(Compose(format, arguments)));
    } catch (...) {
    }
    va_end(arguments);
}

SystemErrorText::SystemErrorText(unsigned long code) noexcept {
    // No arguments are passed for placeholders such as %1, so inserts must be ignored.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  0, text, static_cast<DWORD>(std::size(text)), nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' '))
        --length;
    for (DWORD i = 0; i < length; ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') text[i] = L' ';
    }
    // Also reached when trimming left nothing of the message.
    if (length == 0) {
        std::swprintf(text, std::size(text), L"error %lu", code);
    } else {
        text[length] = L'\0';
    }
}

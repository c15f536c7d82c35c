/*
 * Reads a file line by line in chunks and overwrites a file in place, in both cases leaving it
 * open to other programs.
 */
#include "teleport/shared_text_file.h"

#include "base/file_replace.h"
#include "base/win_handle.h"
#include "teleport/text_lines.h"

#include <windows.h>

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD READ_CHUNK = 64 * 1024;

} // namespace

bool ReadTextFileLines(const std::wstring& path, const std::function<bool(std::string_view)>& onLine,
                       std::string* rest) {
    if (path.empty()) return false;
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;

    // Read in chunks so that a reader that stops early never loads the rest of a large file,
    // unless the caller keeps that rest.
    std::string pending;
    bool more = true;
    bool final = false;
    // Keeps the answer in `more` as well, because SplitTextLines does not tell its caller that it
    // was stopped.
    auto take = [&](std::string_view line) { return more = onLine(line); };
    auto readChunk = [&] {
        const size_t kept = pending.size();
        pending.resize(kept + READ_CHUNK);
        DWORD read = 0;
        // A failed read counts as the end of the file.
        if (!ReadFile(file.get(), pending.data() + kept, READ_CHUNK, &read, nullptr)) read = 0;
        pending.resize(kept + read);
        final = read == 0;
    };
    while (more && !final) {
        readChunk();
        // Drops the bytes of the lines taken; an incomplete line stays in front of the next chunk.
        // Only the pass that reads nothing is final, and it delivers a last line without LF.
        pending.erase(0, SplitTextLines(pending, final, take));
    }
    if (!more && rest) {
        while (!final) readChunk();
        *rest = std::move(pending);
    }
    return true;
}

bool WriteTextFileInPlace(const std::wstring& path, std::string_view content) {
    if (path.empty()) return false;
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && WriteAllToFile(file.get(), content);
}

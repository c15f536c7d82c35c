#include "teleport/positions_list_file.h"

#include "base/file_replace.h"
#include "base/module_log.h"
#include "teleport/position_number.h"
#include "teleport/positions_list_text.h"
#include "teleport/shared_text_file.h"

#include <windows.h>

#include <algorithm>

namespace {

// Per load, the log names this many unreadable lines and counts the rest.
constexpr size_t NAMED_UNREADABLE_LINES = 10;

// Why a line does not hold a whole position (it then loads with zeros from that field on),
// or null.
const wchar_t* WhyLineUnreadable(std::string_view line) {
    static constexpr const wchar_t* FIELDS[] = {L"x", L"y", L"z", L"angle"};
    size_t offset = 0;
    for (const wchar_t* field : FIELDS) {
        float value = 0.0f;
        if (!ReadPositionNumber(line, offset, value)) return field;
    }
    return nullptr;
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(full, length) : path;
}

} // namespace

void LoadPositionsFile(const std::wstring& path, std::vector<GamePosition>& positions,
                       std::string* linesBeyondCap) {
    if (linesBeyondCap) linesBeyondCap->clear();
    const bool log = ModuleLogActive();
    size_t lineNumber = 0, unreadable = 0;
    const size_t before = positions.size();
    const bool read = ReadTextFileLines(
        path,
        [&](std::string_view line) {
            ++lineNumber;
            positions.push_back(ParsePositionsListLine(line));
            if (log) {
                if (const wchar_t* field = WhyLineUnreadable(line);
                    field && ++unreadable <= NAMED_UNREADABLE_LINES)
                    LogLine(
                        L"positions list line %lu could not be read: no valid %ls number; loaded with zeros "
                        L"from there",
                        static_cast<unsigned long>(lineNumber), field);
            }
            return positions.size() < MAX_LOADED_POSITIONS;
        },
        linesBeyondCap);
    if (!log) return;
    if (!read) {
        const DWORD error = GetLastError();
        LogLine(L"positions list %ls not read: %ls", FullPath(path).c_str(), SystemErrorText(error).text);
        return;
    }
    if (unreadable > NAMED_UNREADABLE_LINES)
        LogLine(L"positions list: %lu more lines could not be read",
                static_cast<unsigned long>(unreadable - NAMED_UNREADABLE_LINES));
    const size_t beyond =
        linesBeyondCap
            ? static_cast<size_t>(std::count(linesBeyondCap->begin(), linesBeyondCap->end(), '\n')) +
                  (!linesBeyondCap->empty() && linesBeyondCap->back() != '\n')
            : 0;
    LogLine(
        L"positions list %ls: %lu entries loaded%ls", FullPath(path).c_str(),
        static_cast<unsigned long>(positions.size() - before),
        beyond
            ? (L", " + std::to_wstring(beyond) + L" lines beyond the first 10,000 kept in the file").c_str()
            : L"");
}

void SavePositionsFile(const std::wstring& path, const std::vector<GamePosition>& positions,
                       std::string_view linesBeyondCap) {
    if (path.empty()) return;
    ReplaceFileContent(path, ComposePositionsList(positions).append(linesBeyondCap));
}

#include "teleport/positions_list_file.h"

#include "base/file_path.h"
#include "base/file_replace.h"
#include "base/module_log.h"
#include "teleport/positions_list_text.h"
#include "teleport/shared_text_file.h"
#include "teleport/text_lines.h"

#include <windows.h>

#include <algorithm>

namespace {

// Per load, the log names this many unreadable lines and counts the rest.
constexpr size_t NAMED_UNREADABLE_LINES = 10;

// The numbers of a line in their order; a line that stops early loads with zeros from there.
constexpr size_t POSITION_NUMBER_COUNT = 4;
constexpr const wchar_t* POSITION_NUMBER_NAMES[POSITION_NUMBER_COUNT] = {L"x", L"y", L"z", L"angle"};

} // namespace

void LoadPositionsFile(const std::wstring& path, std::vector<GamePosition>& positions,
                       std::string* linesBeyondCap) {
    if (linesBeyondCap) linesBeyondCap->clear();
    // One read and one pass: a list of thousands of lines is read at start, under the loader lock.
    const bool log = ModuleLogActive();
    std::string text;
    std::wstring reached;
    if (!ReadWholeTextFile(path, text, log ? &reached : nullptr)) {
        if (log) {
            const DWORD error = GetLastError();
            LogLine(L"Positions list %ls not read, so the list starts empty: %ls", FullPath(path).c_str(),
                    SystemErrorText(error).text);
        }
        return;
    }
    // A position's line takes a dozen bytes or more: room for the likely count, within the cap.
    if (positions.size() < MAX_LOADED_POSITIONS)
        positions.reserve(positions.size() +
                          std::min(MAX_LOADED_POSITIONS - positions.size(), text.size() / 12 + 1));
    const size_t before = positions.size();
    size_t lineNumber = 0, unreadable = 0;
    bool capped = false;
    const size_t taken = SplitTextLines(text, true, [&](std::string_view line) {
        ++lineNumber;
        const size_t numbersRead = ReadPositionsListLine(line, positions.emplace_back());
        if (log && numbersRead < POSITION_NUMBER_COUNT && ++unreadable <= NAMED_UNREADABLE_LINES)
            LogLine(L"positions list line %lu could not be read: no valid %ls number; loaded with zeros from "
                    L"there",
                    static_cast<unsigned long>(lineNumber), POSITION_NUMBER_NAMES[numbersRead]);
        capped = positions.size() >= MAX_LOADED_POSITIONS;
        return !capped;
    });
    if (capped && linesBeyondCap) linesBeyondCap->assign(text, taken);
    if (!log) return;
    if (unreadable > NAMED_UNREADABLE_LINES)
        LogLine(L"Positions list: %ls could not be read",
                CountText(static_cast<unsigned long>(unreadable - NAMED_UNREADABLE_LINES), L"more line",
                          L"more lines")
                    .text);
    const size_t beyond =
        linesBeyondCap
            ? static_cast<size_t>(std::count(linesBeyondCap->begin(), linesBeyondCap->end(), '\n')) +
                  (!linesBeyondCap->empty() && linesBeyondCap->back() != '\n')
            : 0;
    LogLine(L"Positions list %ls%ls: %ls loaded%ls", FullPath(path).c_str(),
            LeadsElsewhere(path, reached)
                ? (L" (read from " + ReadablePath(reached) + L", the file the name opens)").c_str()
                : L"",
            CountText(static_cast<unsigned long>(positions.size() - before), L"position", L"positions").text,
            beyond ? (L", " +
                      std::wstring(CountText(static_cast<unsigned long>(beyond), L"line", L"lines").text) +
                      L" beyond the first 10,000 kept in the file")
                         .c_str()
                   : L"");
}

void SavePositionsFile(const std::wstring& path, const std::vector<GamePosition>& positions,
                       std::string_view linesBeyondCap) {
    if (path.empty()) return;
    ReplaceFileContent(path, ComposePositionsList(positions).append(linesBeyondCap));
}

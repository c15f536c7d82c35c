/*
 * Loads a list of positions from a file into memory and writes it back without losing lines it
 * could not make sense of. The load reads the text at once, hands it to ParsePositionsList and
 * puts whatever lies behind the last line taken into `linesBeyondCap`; the save joins entries and
 * remainder in ComposePositionsList and hands the result to ReplaceFileContent. The caller has to
 * keep that remainder from load to save, or the save drops those lines.
 */
#include "teleport/positions_list_file.h"

#include "base/file_path.h"
#include "base/file_replace.h"
#include "base/module_log.h"
#include "base/whole_file.h"
#include "teleport/position_number.h"
#include "teleport/positions_list_text.h"

#include <windows.h>

#include <algorithm>

namespace {

// Per load, the log names this many lines not read whole and counts the rest.
constexpr size_t NAMED_KEPT_LINES = 10;

// Indexed by numbersRead, which is then the place of the first number missing, and by runOn.
constexpr const wchar_t* POSITION_NUMBER_NAMES[POSITION_NUMBER_COUNT] = {L"x", L"y", L"z", L"angle"};

// Emptiness is tested first, since an empty line also has no x number and would get the second
// message. For '1 2 abc' numbersRead is 2, so the log names z.
void LogKeptLine(size_t lineNumber, std::string_view line, const PositionsLineReading& reading) {
    const auto number = static_cast<unsigned long>(lineNumber);
    if (SkipTextSpace(line, 0) == line.size())
        LogLine(L"Positions list line %lu is empty: it shows as the position 0 0 0 0, and the line stays in "
                L"the file unchanged",
                number);
    else if (reading.numbersRead < POSITION_NUMBER_COUNT)
        LogLine(L"Positions list line %lu could not be read whole: it has no valid %ls number, so its entry "
                L"has zeros from there; the line stays in the file unchanged",
                number, POSITION_NUMBER_NAMES[reading.numbersRead]);
    else
        LogLine(L"Positions list line %lu could not be read whole: its %ls number runs into other text; the "
                L"line stays in the file unchanged",
                number, POSITION_NUMBER_NAMES[reading.runOn]);
}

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
            // Taken before FullPath and LogLine run, as calls in between may change the thread's
            // last error.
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
    // The list may hold entries already, so the log counts only the difference.
    const size_t before = positions.size();
    size_t kept = 0;
    const size_t taken = ParsePositionsList(
        text, positions, [&](size_t lineNumber, std::string_view line, const auto& reading) {
            // With 12 such lines, ten are named here and the summary below counts two more.
            if (log && ++kept <= NAMED_KEPT_LINES) LogKeptLine(lineNumber, line, reading);
        });
    // `taken` lies just behind a line end, so the remainder starts with a whole line.
    if (taken < text.size() && linesBeyondCap) linesBeyondCap->assign(text, taken);
    if (!log) return;
    if (kept > NAMED_KEPT_LINES)
        LogLine(
            L"Positions list: %ls could not be read whole; each stays in the file unchanged",
            CountText(static_cast<unsigned long>(kept - NAMED_KEPT_LINES), L"more line", L"more lines").text);
    // A last line without LF counts too: 'a\nb' gives 1 + 1 = 2.
    const size_t beyond =
        linesBeyondCap
            ? static_cast<size_t>(std::count(linesBeyondCap->begin(), linesBeyondCap->end(), '\n')) +
                  (!linesBeyondCap->empty() && linesBeyondCap->back() != '\n')
            : 0;
    // The temporary strings behind each c_str() live until this statement ends, so they must be
    // built inside the call.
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
    ReplaceFileContent(path, ComposePositionsList(positions, linesBeyondCap));
}

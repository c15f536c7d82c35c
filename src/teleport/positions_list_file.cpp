#include "teleport/positions_list_file.h"

#include "base/file_replace.h"
#include "teleport/positions_list_text.h"
#include "teleport/shared_text_file.h"
#include "teleport/text_lines.h"

#include <algorithm>

void LoadPositionsFile(const std::wstring& path, std::vector<GamePosition>& positions,
                       std::string* linesBeyondCap) {
    if (linesBeyondCap) linesBeyondCap->clear();
    // One read and one pass: a list of thousands of lines is read at start, under the loader lock.
    std::string text;
    if (!ReadWholeTextFile(path, text)) return;
    // A position's line takes a dozen bytes or more: room for the likely count, within the cap.
    if (positions.size() < MAX_LOADED_POSITIONS)
        positions.reserve(positions.size() +
                          std::min(MAX_LOADED_POSITIONS - positions.size(), text.size() / 12 + 1));
    bool capped = false;
    const size_t taken = SplitTextLines(text, true, [&](std::string_view line) {
        positions.push_back(ParsePositionsListLine(line));
        capped = positions.size() >= MAX_LOADED_POSITIONS;
        return !capped;
    });
    if (capped && linesBeyondCap) linesBeyondCap->assign(text, taken);
}

void SavePositionsFile(const std::wstring& path, const std::vector<GamePosition>& positions,
                       std::string_view linesBeyondCap) {
    if (path.empty()) return;
    ReplaceFileContent(path, ComposePositionsList(positions).append(linesBeyondCap));
}

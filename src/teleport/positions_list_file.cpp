#include "teleport/positions_list_file.h"

#include "base/file_replace.h"
#include "teleport/positions_list_text.h"
#include "teleport/shared_text_file.h"

void LoadPositionsFile(const std::wstring& path, std::vector<GamePosition>& positions,
                       std::string* linesBeyondCap) {
    if (linesBeyondCap) linesBeyondCap->clear();
    ReadTextFileLines(
        path,
        [&](std::string_view line) {
            positions.push_back(ParsePositionsListLine(line));
            return positions.size() < MAX_LOADED_POSITIONS;
        },
        linesBeyondCap);
}

void SavePositionsFile(const std::wstring& path, const std::vector<GamePosition>& positions,
                       std::string_view linesBeyondCap) {
    if (path.empty()) return;
    ReplaceFileContent(path, ComposePositionsList(positions).append(linesBeyondCap));
}

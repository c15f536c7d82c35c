#include "teleport/positions_list_file.h"

#include "base/file_replace.h"
#include "teleport/positions_list_text.h"
#include "teleport/shared_text_file.h"

void LoadPositionsFile(const std::wstring& path, std::vector<GamePosition>& positions) {
    ReadTextFileLines(path, [&](std::string_view line) {
        positions.push_back(ParsePositionsListLine(line));
        return positions.size() < MAX_LOADED_POSITIONS;
    });
}

void SavePositionsFile(const std::wstring& path, const std::vector<GamePosition>& positions) {
    if (path.empty()) return;
    ReplaceFileContent(path, ComposePositionsList(positions));
}

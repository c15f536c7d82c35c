/*
 * Writes a position out as HotPosition text, and reads one by passing over lines until the first
 * that IsHotPositionLine accepts.
 */
#include "teleport/hot_position_file.h"

#include "teleport/hot_position_text.h"
#include "teleport/shared_text_file.h"

void WriteHotPositionFile(const std::wstring& path, std::string_view comment, const GamePosition& position) {
    WriteTextFileInPlace(path, ComposeHotPositionText(comment, position));
}

GamePosition ReadHotPositionFile(const std::wstring& path) {
    GamePosition position;
    ReadTextFileLines(path, [&](std::string_view line) {
        if (!IsHotPositionLine(line)) return true;
        position = ParseHotPositionLine(line);
        // Ends the reading, so a later HOTPOSITION line cannot replace this one.
        return false;
    });
    return position;
}

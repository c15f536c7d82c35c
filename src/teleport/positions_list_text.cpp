/*
 * Converts between positions and text lines, with the four numbers in the same order both ways and
 * the name last, so spaces inside a name survive. Both parsing functions go through
 * ReadPositionsListLine, which fills an element where it stands.
 */
#include "teleport/positions_list_text.h"

#include "teleport/position_number.h"
#include "teleport/text_lines.h"

size_t ReadPositionsListLine(std::string_view line, GamePosition& position) {
    size_t offset = 0;
    size_t read = 0;
    for (float* field : {&position.x, &position.y, &position.z, &position.angle}) {
        // A failure returns before the name is assigned: "1 2 x" sets x to 1 and y to 2, leaves
        // the rest as it was and returns 2.
        if (!ReadPositionNumber(line, offset, *field)) return read;
        ++read;
    }
    position.name.Assign(line.substr(SkipTextSpace(line, offset)));
    return read;
}

GamePosition ParsePositionsListLine(std::string_view line, size_t* numbersRead) {
    GamePosition position;
    const size_t read = ReadPositionsListLine(line, position);
    if (numbersRead) *numbersRead = read;
    return position;
}

std::string ComposePositionsList(const std::vector<GamePosition>& positions) {
    std::string text;
    for (const GamePosition& position : positions) {
        text += FormatPositionNumber(position.x);
        text += ' ';
        text += FormatPositionNumber(position.y);
        text += ' ';
        text += FormatPositionNumber(position.z);
        text += ' ';
        text += FormatPositionNumber(position.angle);
        text += ' ';
        text += position.name.View();
        text += "\r\n";
    }
    return text;
}

void ParsePositionsList(std::string_view text, std::vector<GamePosition>& positions) {
    SplitTextLines(text, true, [&](std::string_view line) {
        ReadPositionsListLine(line, positions.emplace_back());
        return positions.size() < MAX_LOADED_POSITIONS;
    });
}

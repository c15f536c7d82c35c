#include "teleport/positions_list_text.h"

#include "teleport/position_number.h"
#include "teleport/text_lines.h"

GamePosition ParsePositionsListLine(std::string_view line, size_t* numbersRead) {
    GamePosition position;
    size_t offset = 0;
    size_t read = 0;
    for (float* field : {&position.x, &position.y, &position.z, &position.angle}) {
        float value = 0.0f;
        if (!ReadPositionNumber(line, offset, value)) {
            if (numbersRead) *numbersRead = read;
            return position;
        }
        *field = value;
        ++read;
    }
    if (numbersRead) *numbersRead = read;
    position.name.assign(line.substr(SkipTextSpace(line, offset)));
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
        text += position.name;
        text += "\r\n";
    }
    return text;
}

void ParsePositionsList(std::string_view text, std::vector<GamePosition>& positions) {
    SplitTextLines(text, true, [&](std::string_view line) {
        positions.push_back(ParsePositionsListLine(line));
        return positions.size() < MAX_LOADED_POSITIONS;
    });
}

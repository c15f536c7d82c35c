/*
 * Turns the text of a positions list into entries and back. ParsePositionsList cuts the text into
 * lines and fills one new entry from each; a line not read whole also leaves its raw text in the
 * entry's `keptLine`, and ComposePositionsList writes that text in place of the numbers.
 */
#include "teleport/positions_list_text.h"

#include "teleport/position_number.h"
#include "teleport/text_lines.h"

namespace {

// The numbers of a line in turn, each read after the whitespace before it; the callback gets
// each number's place and whether whitespace or the line's end follows it.
template <typename OnNumber>
size_t ReadNumbers(std::string_view line, GamePosition& position, size_t& offset, OnNumber&& onNumber) {
    size_t read = 0;
    for (float* field : {&position.x, &position.y, &position.z, &position.angle}) {
        // A field is written only when its number was read, so after a break the rest keep the
        // values they came with.
        if (!ReadPositionNumber(line, offset, *field)) break;
        onNumber(read++, offset == line.size() || IsTextSpace(line[offset]));
    }
    return read;
}

} // namespace

PositionsLineReading ReadPositionsListLine(std::string_view line, GamePosition& position) {
    size_t offset = 0;
    size_t runOn = POSITION_NUMBER_COUNT; // the first number not followed by whitespace or the end
    PositionsLineReading reading;
    reading.numbersRead = ReadNumbers(line, position, offset, [&](size_t index, bool spaceAfter) {
        // In '3-4 5 6' the 3 meets the minus sign, so runOn is 0 although four numbers are read.
        if (!spaceAfter && runOn == POSITION_NUMBER_COUNT) runOn = index;
    });
    if (reading.numbersRead < POSITION_NUMBER_COUNT) return reading;
    position.name.Assign(line.substr(SkipTextSpace(line, offset)));
    reading.runOn = runOn;
    return reading;
}

GamePosition ParsePositionsListLine(std::string_view line) {
    GamePosition position;
    ReadPositionsListLine(line, position);
    return position;
}

std::string ComposePositionsList(const std::vector<GamePosition>& positions, std::string_view after) {
    std::string text;
    for (size_t i = 0; i < positions.size(); ++i) {
        const GamePosition& position = positions[i];
        if (!position.keptLine.empty()) {
            text += position.keptLine.View();
            // `text` cannot be empty here, as a non-empty kept line was just added.
            if (text.back() != '\n' && (i + 1 < positions.size() || !after.empty())) text += "\r\n";
            continue;
        }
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
    text += after;
    return text;
}

size_t ParsePositionsList(std::string_view text, std::vector<GamePosition>& positions,
                          const KeptLineReport& onKeptLine) {
    size_t lineNumber = 0;
    return SplitTextLines(text, true, [&](std::string_view line) {
        ++lineNumber;
        GamePosition& position = positions.emplace_back();
        const PositionsLineReading reading = ReadPositionsListLine(line, position);
        if (!reading.Whole()) {
            // `line` must be a view into `text`, since WithLineEnd finds its place by pointer
            // difference.
            position.keptLine.Assign(WithLineEnd(text, line));
            if (onKeptLine) onKeptLine(lineNumber, line, reading);
        }
        // Tested after the entry is added, so the line that fills the list counts as read.
        return positions.size() < MAX_LOADED_POSITIONS;
    });
}

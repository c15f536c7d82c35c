/*
 * Composes the HotPosition text for a car position and reads a position out of such a line.
 * Headings are stored as 16-bit angle units, 32768 to 180 degrees. Parsing first blanks the labels
 * and punctuation, then reads the numbers in order, with one offset carried from each to the next.
 */
#include "teleport/hot_position_text.h"

#include "teleport/position_number.h"
#include "teleport/replace_all.h"
#include "teleport/text_lines.h"

#include <cmath>

namespace {

// On x87 the compiler may keep intermediates in extended precision; a store through a
// volatile float rounds each step to single precision as the file format requires.
float Single(float value) {
    volatile float stored = value;
    return stored;
}

} // namespace

uint16_t HeadingToAngleUnits(float degrees) {
    // 90 degrees give 2949120, then 16384 units.
    const float units = Single(Single(degrees * 32768.0f) / 180.0f);
    // Casting NaN or an out-of-range float to an integer is undefined, so these end here as
    // 0xFFFF; -90 degrees, at -16384 units, does too.
    if (std::isnan(units) || units <= -1.0f || units >= 4294967296.0f) return 0xFFFF;
    if (units < 0.0f) return 0;
    // Whole turns drop out: 450 degrees are 81920 units, which leave 16384.
    return static_cast<uint16_t>(static_cast<uint32_t>(units) & 0xFFFF);
}

float AngleUnitsToHeading(uint16_t units) {
    return Single(Single(static_cast<float>(units) * 180.0f) * 0.000030517578125f);
}

std::string ComposeHotPositionText(std::string_view comment, const GamePosition& position) {
    std::string text = "//\r\n//";
    text += comment;
    text += "\r\n//\r\n\r\nHOTPOSITION: ";
    text += FormatPositionNumber(position.x);
    text += ", ";
    text += FormatPositionNumber(position.y);
    text += ", ";
    text += FormatPositionNumber(position.z);
    text += " Angle = ";
    text += std::to_string(HeadingToAngleUnits(position.angle));
    text += " Speed = 0.0\r\n";
    return text;
}

bool IsHotPositionLine(std::string_view line) { return line.size() >= 11 && line.starts_with("HOTPOSITION"); }

GamePosition ParseHotPositionLine(std::string_view line) {
    // Spaces take the place of what is removed, so neighbouring numbers stay apart: "1.0,2.0"
    // becomes "1.0 2.0".
    std::string text = ReplaceAll(line, ",", " ");
    text = ReplaceAll(text, "=", " ");
    text = ReplaceAll(text, "HOTPOSITION:", " ");
    text = ReplaceAll(text, "Speed", " ");
    text = ReplaceAll(text, "Angle", " ");

    GamePosition position;
    size_t offset = 0;
    for (float* field : {&position.x, &position.y, &position.z}) {
        float value = 0.0f;
        // A coordinate that cannot be read ends the parsing: those before it are kept, the rest
        // and the angle stay zero.
        if (!ReadPositionNumber(text, offset, value)) return position;
        *field = value;
    }
    uint16_t units = 0;
    if (ReadHexadecimalAngle(text, offset, units)) position.angle = AngleUnitsToHeading(units);
    return position;
}

GamePosition ParseHotPositionText(std::string_view text) {
    GamePosition position;
    SplitTextLines(text, true, [&](std::string_view line) {
        if (!IsHotPositionLine(line)) return true;
        position = ParseHotPositionLine(line);
        return false;
    });
    return position;
}

/*
 * Converts a car placement to the text of a start-position file and back. The two directions are
 * not mirror images: composing writes the heading in hexadecimal, while parsing reads decimal, so
 * "0x4000" parses as heading 0 because the scan stops at the x.
 */
#include "hot_position_text.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace {

// Keeps six significant digits: 1234.5678 becomes "1234.57", and 1234567 becomes "1.23457e+06".
std::string FormatCoordinate(float value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// Runs of separators count as one, so no field is empty. The colon is not a separator and stays
// attached to "HOTPOSITION:" as field 0.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '=' || c == '\r'; };
    while (i < line.size()) {
        while (i < line.size() && separator(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !separator(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// The number must fill the whole field, so "1.5x" is refused.
bool ReadFloat(std::string_view field, float& value) {
    auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    return result.ec == std::errc() && result.ptr == field.data() + field.size();
}

} // namespace

std::string ComposeGameHotPosition(const CarPlacement& car) {
    char heading[8];
    std::snprintf(heading, sizeof heading, "%04X", static_cast<unsigned>(car.heading));
    return "//\r\n//Start position saved by the game\r\n//\r\n\r\nHOTPOSITION: " + FormatCoordinate(car.x) +
           ", " + FormatCoordinate(car.y) + ", " + FormatCoordinate(car.z) + " Angle = 0x" + heading +
           " Speed = 0.0\r\n";
}

std::optional<CarPlacement> ParseHotPosition(std::string_view text) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Advancing before the prefix test lets the loop end; a last line without a newline leaves
        // the text empty.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.starts_with("HOTPOSITION")) continue;

        // HOTPOSITION: x, y, z Angle = units Speed = s
        auto fields = SplitFields(line);
        // Fields 1 to 3 are the coordinates, 4 is "Angle" and 5 its value. A bad first match ends
        // the search, and later lines are not tried.
        if (fields.size() < 6 || fields[4] != "Angle") return std::nullopt;
        CarPlacement car;
        if (!ReadFloat(fields[1], car.x) || !ReadFloat(fields[2], car.y) || !ReadFloat(fields[3], car.z))
            return std::nullopt;
        unsigned long units = 0;
        auto result = std::from_chars(fields[5].data(), fields[5].data() + fields[5].size(), units, 10);
        if (result.ec != std::errc() || units > 0xFFFF) return std::nullopt;
        car.heading = static_cast<std::uint16_t>(units);
        return car;
    }
    return std::nullopt;
}

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The game's own side of its start-position (HotPosition) files. The game writes the heading
// as "0x" and four hexadecimal digits; it reads the heading field as decimal angle units,
// which is what the module writes when it teleports.
struct CarPlacement {
    float x = 0;
    float y = 0;
    float z = 0;
    std::uint16_t heading = 0; // 1/65536 of a full turn
};

std::string ComposeGameHotPosition(const CarPlacement& car);

// The first line that starts with "HOTPOSITION": three coordinates and the decimal heading.
// Nothing when no such line exists or its fields do not read.
std::optional<CarPlacement> ParseHotPosition(std::string_view text);

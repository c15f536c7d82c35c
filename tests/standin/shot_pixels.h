#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The pixels of a stand-in screenshot: 8-bit RGB, as 0xRRGGBB row by row.
struct ShotPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> rgb;

    uint32_t At(uint32_t x, uint32_t y) const { return rgb[size_t{y} * width + x]; }
    bool operator==(const ShotPixels&) const = default;
};

// An area of a screenshot, [left, right) × [top, bottom).
struct ShotArea {
    uint32_t left, top, right, bottom;
};

// Reads the PNG files the stand-in writes (8-bit RGB, unfiltered rows, stored deflate
// blocks); none for anything else.
std::optional<ShotPixels> ReadShot(std::string_view png);

// Whether any pixel inside `area` differs between the two shots (of one size).
bool ShotsDiffer(const ShotPixels& one, const ShotPixels& other, ShotArea area);

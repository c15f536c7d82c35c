#pragma once

#include <cstdint>
#include <vector>

// A minimal PNG: 8-bit RGB, no filtering, the image data in stored (uncompressed) deflate
// blocks. Large, but readable by every viewer and simple enough to trust.
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& rgbRows);

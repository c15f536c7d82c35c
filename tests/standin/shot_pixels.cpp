/*
 * Decodes a narrow form of PNG without a decompression library and compares areas of the decoded
 * pixels. The reader walks the chunks, joins the image data into one zlib stream, unwraps its
 * stored blocks and packs each pixel into an integer. Input outside that form yields no shot.
 */
#include "standin/shot_pixels.h"

#include <string>

namespace {

// The caller makes sure that four bytes exist at the offset. The cast keeps bytes from 0x80 up
// from being sign-extended over the higher ones.
uint32_t BigEndian(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// The raw image data out of the zlib stream of stored blocks.
std::optional<std::string> StoredBlocks(std::string_view zlib) {
    if (zlib.size() < 2) return std::nullopt;
    std::string raw;
    // Blocks start after the two-byte zlib header; each has a five-byte header of its own, with
    // the length low byte first.
    size_t at = 2;
    for (bool last = false; !last;) {
        if (at + 5 > zlib.size()) return std::nullopt;
        const auto header = static_cast<uint8_t>(zlib[at]);
        if ((header & 0x06) != 0) return std::nullopt; // a compressed block
        last = (header & 1) != 0;
        const size_t length = static_cast<uint8_t>(zlib[at + 1]) | static_cast<uint8_t>(zlib[at + 2]) << 8;
        at += 5;
        if (at + length > zlib.size()) return std::nullopt;
        raw.append(zlib.substr(at, length));
        at += length;
    }
    return raw;
}

} // namespace

std::optional<ShotPixels> ReadShot(std::string_view png) {
    constexpr std::string_view SIGNATURE("\x89PNG\r\n\x1A\n", 8);
    if (!png.starts_with(SIGNATURE)) return std::nullopt;
    ShotPixels shot;
    std::string zlib;
    // A chunk takes 12 bytes besides its data: length, type and checksum, four each.
    for (size_t at = SIGNATURE.size(); at + 12 <= png.size();) {
        const uint32_t length = BigEndian(png, at);
        const std::string_view type = png.substr(at + 4, 4);
        if (at + 12 + size_t{length} > png.size()) return std::nullopt;
        const std::string_view data = png.substr(at + 8, length);
        if (type == "IHDR") {
            if (length != 13 || data.substr(8, 5) != std::string_view("\x08\x02\0\0\0", 5))
                return std::nullopt;
            shot.width = BigEndian(data, 0);
            shot.height = BigEndian(data, 4);
        } else if (type == "IDAT") {
            // The stream may be split over several IDAT chunks at any byte, so it is unwrapped
            // only once whole.
            zlib.append(data);
        }
        at += 12 + size_t{length};
    }
    const std::optional<std::string> raw = StoredBlocks(zlib);
    // Each row has a filter byte before its pixels: a width of 640 gives 1921 bytes. The exact
    // size check below keeps the indexing in the loops within the data.
    const size_t stride = size_t{shot.width} * 3 + 1;
    if (!raw || shot.width == 0 || raw->size() != stride * shot.height) return std::nullopt;
    shot.rgb.reserve(size_t{shot.width} * shot.height);
    for (size_t row = 0; row < shot.height; ++row) {
        if ((*raw)[row * stride] != 0) return std::nullopt; // a filtered row
        for (size_t x = 0; x < shot.width; ++x) {
            const auto* pixel = reinterpret_cast<const uint8_t*>(raw->data() + row * stride + 1 + x * 3);
            shot.rgb.push_back(uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2]);
        }
    }
    return shot;
}

bool ShotsDiffer(const ShotPixels& one, const ShotPixels& other, ShotArea area) {
    // A shot that does not cover the area (a missing one) differs there.
    for (const ShotPixels* shot : {&one, &other})
        if (area.right > shot->width || area.bottom > shot->height) return true;
    for (uint32_t y = area.top; y < area.bottom; ++y)
        for (uint32_t x = area.left; x < area.right; ++x)
            if (one.At(x, y) != other.At(x, y)) return true;
    return false;
}

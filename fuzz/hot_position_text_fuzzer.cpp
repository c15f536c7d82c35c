// Parses arbitrary bytes as a HotPosition file, and composes one from them.

#include "teleport/hot_position_text.h"
#include "teleport/position_number.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const GamePosition read = ParseHotPositionText(text);
    Check(read.name.empty());
    Check(std::isfinite(read.x) && std::isfinite(read.y) && std::isfinite(read.z));
    Check(read.angle >= 0.0f && read.angle < 360.0f);

    // The first 16 bytes as a position, the rest as the comment: the composed file reads
    // back to the same coordinates as text.
    if (size < 16) return 0;
    GamePosition written;
    std::memcpy(&written.x, data, 4);
    std::memcpy(&written.y, data + 4, 4);
    std::memcpy(&written.z, data + 8, 4);
    std::memcpy(&written.angle, data + 12, 4);
    std::string comment(text.substr(16));
    for (char& c : comment) {
        if (c == '\n') c = ' ';
    }
    const std::string composed = ComposeHotPositionText(comment, written);
    const uint16_t units = HeadingToAngleUnits(written.angle);
    Check(composed.find(" Angle = " + std::to_string(units) + " Speed = 0.0\r\n") != std::string::npos);
    if (!std::isfinite(written.x) || !std::isfinite(written.y) || !std::isfinite(written.z)) return 0;
    const GamePosition back = ParseHotPositionText(composed);
    Check(FormatPositionNumber(back.x) == FormatPositionNumber(written.x));
    Check(FormatPositionNumber(back.y) == FormatPositionNumber(written.y));
    Check(FormatPositionNumber(back.z) == FormatPositionNumber(written.z));
    return 0;
}

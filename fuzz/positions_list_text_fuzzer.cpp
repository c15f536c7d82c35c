// Parses arbitrary bytes as a positions list file, and every number as the reader sees it; the
// lines it cannot read whole come back byte for byte from the writer.

#include "teleport/position_number.h"
#include "teleport/positions_list_text.h"
#include "teleport/text_lines.h"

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

// A number the reader accepts reads exactly as the C library reads the same characters.
void CheckNumbers(std::string_view line) {
    size_t offset = 0;
    for (int field = 0; field < 4; ++field) {
        const size_t start = SkipTextSpace(line, offset);
        float value = 0.0f;
        if (!ReadPositionNumber(line, offset, value)) return;
        Check(offset > start && offset <= line.size());
        const std::string token(line.substr(start, offset - start));
        char* end = nullptr;
        const float reference = std::strtof(token.c_str(), &end);
        Check(end == token.c_str() + token.size());
        Check(std::memcmp(&value, &reference, sizeof value) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<GamePosition> positions;
    const size_t taken = ParsePositionsList(text, positions);
    Check(positions.size() <= MAX_LOADED_POSITIONS);
    Check(taken == size || positions.size() == MAX_LOADED_POSITIONS);
    size_t lines = 0;
    bool allKept = true;
    SplitTextLines(text, true, [&](std::string_view line) {
        CheckNumbers(line);
        // An entry keeps its line, with the line end, exactly when the line is not read whole.
        if (lines < positions.size()) {
            GamePosition fresh;
            const bool whole = ReadPositionsListLine(line, fresh).Whole();
            Check(positions[lines].keptLine.View() == (whole ? std::string_view() : WithLineEnd(text, line)));
            allKept = allKept && !whole;
        }
        ++lines;
        return true;
    });
    Check(positions.size() == std::min(lines, MAX_LOADED_POSITIONS));
    // Saved unchanged, a list of lines none of which is read whole is the text itself.
    if (allKept) Check(ComposePositionsList(positions, text.substr(taken)) == text);

    // What the writer composes reads back to the same text, with the same lines kept.
    const std::string composed = ComposePositionsList(positions);
    std::vector<GamePosition> again;
    ParsePositionsList(composed, again);
    Check(again.size() == positions.size());
    Check(ComposePositionsList(again) == composed);
    for (size_t i = 0; i < again.size(); ++i) {
        Check(again[i].name == positions[i].name);
        Check(again[i].keptLine == positions[i].keptLine);
    }
    return 0;
}

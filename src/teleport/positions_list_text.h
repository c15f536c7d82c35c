#pragma once

#include "teleport/game_position.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The positions list file: one position per line, 'x y z angle name', CR LF on write.

// The numbers of a line, in their order.
inline constexpr size_t POSITION_NUMBER_COUNT = 4;

// What the reader made of one line.
struct PositionsLineReading {
    // How many of the four numbers were read; the rest stay zero and the name empty.
    size_t numbersRead = 0;
    // Of four numbers read, the first that runs straight into other text (no whitespace after
    // it, as in '4,5' or '3-4'); POSITION_NUMBER_COUNT when none does.
    size_t runOn = POSITION_NUMBER_COUNT;

    // Read whole: four numbers, each followed by whitespace or the line's end, then the name. A
    // save writes such an entry as it reads; any other line is written back as it was.
    bool Whole() const { return numbersRead == POSITION_NUMBER_COUNT && runOn == POSITION_NUMBER_COUNT; }
};

// One line (without its line end). Numbers that cannot be read, and every field after them,
// stay zero and the name empty; the name is the rest of the line after leading whitespace.
GamePosition ParsePositionsListLine(std::string_view line);
// The same into a fresh `position` (a list's new element, filled where it stands).
PositionsLineReading ReadPositionsListLine(std::string_view line, GamePosition& position);

// The whole file text for `positions`, followed by `after` (the lines beyond the cap). Each
// entry read whole is written as 'x y z angle name' with CR LF, and the space after the angle
// is written even for an empty name; every other entry is its kept line, byte for byte (one that
// ended the file without a line end gets CR LF once something follows it).
std::string ComposePositionsList(const std::vector<GamePosition>& positions, std::string_view after = {});

// Called for each line that is not read whole, with its number (from 1), its text (without the
// line end) and what was read.
using KeptLineReport =
    std::function<void(size_t lineNumber, std::string_view line, const PositionsLineReading& reading)>;

// Appends the entries of a whole file text to `positions`, up to MAX_LOADED_POSITIONS entries
// in the list; each line not read whole keeps its text in `keptLine`. Returns how many bytes of
// `text` were read: all of it, unless the reader stopped at the cap.
size_t ParsePositionsList(std::string_view text, std::vector<GamePosition>& positions,
                          const KeptLineReport& onKeptLine = nullptr);

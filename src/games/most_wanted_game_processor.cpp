/*
 * Serves one edition through fixed addresses in the game's memory. Positions travel in a
 * HotPosition file, and separate load and save flags tell the game when to use it.
 */
#include "games/most_wanted_game_processor.h"

#include "games/ansi_path.h"
#include "teleport/hot_position_file.h"

int32_t MostWantedGameProcessor::GetGameState() { return LoadHostDword(0x925E90); }

void MostWantedGameProcessor::Initialize() {
    if (skipFrontEnd) WriteHostDword(0x926064, 1);
}

std::array<float, 3> MostWantedGameProcessor::GetCarPosition() {
    // Floats 1, 2, 3 at rising addresses come out as {3, -1, 2}.
    return {LoadHostFloat(0x9386E0), -LoadHostFloat(0x9386D8), LoadHostFloat(0x9386DC)};
}

void MostWantedGameProcessor::Teleport(const GamePosition& position) {
    // Must precede the trigger, or the game could load the file's previous contents.
    WriteHotPositionFile(GetHotPositionPath(), HOT_POSITION_COMMENT, position);
    StoreHostDword(0x9B090C, 1);
}

void MostWantedGameProcessor::RequestHotPositionSave() { StoreHostDword(0x9B0908, 1); }

std::wstring MostWantedGameProcessor::GetHotPositionPath() {
    return AnsiToWide("TRACKS\\HotPositionL2RA.HOT");
}

std::string MostWantedGameProcessor::GetEditionName() { return "Most Wanted"; }

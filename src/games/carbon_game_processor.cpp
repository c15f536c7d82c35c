/*
 * Reads and writes the game's state at fixed addresses for one edition. Position transfers go
 * through a HotPosition file, and a flag stored in game memory tells the game to load or save it.
 */
#include "games/carbon_game_processor.h"

#include "games/ansi_path.h"
#include "teleport/hot_position_file.h"

int32_t CarbonGameProcessor::GetGameState() { return LoadHostDword(0xA99BBC); }

void CarbonGameProcessor::Initialize() {
    if (skipFrontEnd) WriteHostDword(0xA9E620, 1);
    // A short unconditional jump in the game's code, patched whether or not the front end is skipped.
    WriteHostByte(0x89584B, 0xEB);
}

std::array<float, 3> CarbonGameProcessor::GetCarPosition() {
    // Reorders the axes and negates one: floats 1, 2, 3 at rising addresses become {3, -1, 2}.
    return {LoadHostFloat(0xAAB148), -LoadHostFloat(0xAAB140), LoadHostFloat(0xAAB144)};
}

void CarbonGameProcessor::Teleport(const GamePosition& position) {
    // The file comes first, so the trigger never announces a position not yet written; an
    // exception here leaves the trigger unset.
    WriteHotPositionFile(GetHotPositionPath(), HOT_POSITION_COMMENT, position);
    StoreHostDword(0xB74BFC, 1);
}

void CarbonGameProcessor::RequestHotPositionSave() { StoreHostDword(0xB74BF8, 1); }

std::wstring CarbonGameProcessor::GetHotPositionPath() { return AnsiToWide("TRACKS\\HotPositionL5RA.HOT"); }

std::string CarbonGameProcessor::GetEditionName() { return "Carbon"; }

/*
 * Answers state and position queries from fixed addresses and teleports by way of a position file.
 */
#include "games/underground2_game_processor.h"

#include "games/ansi_path.h"
#include "teleport/hot_position_file.h"

int32_t Underground2GameProcessor::GetGameState() { return LoadHostDword(0x8654A4); }

// Nothing is written at start-up, whatever skipFrontEnd says.
void Underground2GameProcessor::Initialize() {}

std::array<float, 3> Underground2GameProcessor::GetCarPosition() {
    // The three floats lie in consecutive dwords and are returned without swapping or negation.
    return {LoadHostFloat(0x871C20), LoadHostFloat(0x871C24), LoadHostFloat(0x871C28)};
}

void Underground2GameProcessor::Teleport(const GamePosition& position) {
    // The file comes first, so it already holds the new position when the game is signalled.
    WriteHotPositionFile(GetHotPositionPath(), HOT_POSITION_COMMENT, position);
    StoreHostDword(0x8900CD, 1);
}

void Underground2GameProcessor::RequestHotPositionSave() { StoreHostDword(0x8900CC, 1); }

std::wstring Underground2GameProcessor::GetHotPositionPath() {
    return AnsiToWide("TRACKS\\HotPositionL4RA.HOT");
}

std::string Underground2GameProcessor::GetEditionName() { return "Underground 2"; }

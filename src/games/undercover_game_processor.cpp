#include "games/undercover_game_processor.h"

#include "games/ansi_path.h"
#include "teleport/hot_position_file.h"

int32_t UndercoverGameProcessor::GetGameState() { return LoadHostDword(0xDB9538); }

void UndercoverGameProcessor::Initialize() {
    if (skipFrontEnd) WriteHostDword(0xD79364, 1);
}

std::array<float, 3> UndercoverGameProcessor::GetCarPosition() {
    // Nothing is read for this edition; the axis change of a zero position still flips the
    // sign of the second value.
    return {0.0f, -0.0f, 0.0f};
}

void UndercoverGameProcessor::Teleport(const GamePosition& position) {
    WriteHotPositionFile(GetHotPositionPath(), HOT_POSITION_COMMENT, position);
    StoreHostDword(0x134A298, 1);
}

void UndercoverGameProcessor::RequestHotPositionSave() { StoreHostDword(0x134A294, 1); }

std::wstring UndercoverGameProcessor::GetHotPositionPath() {
    return AnsiToWide("TRACKS\\HotPositionL8R_MW2.HOT");
}

std::string UndercoverGameProcessor::GetEditionName() { return "Undercover"; }

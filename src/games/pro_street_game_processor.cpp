#include "games/pro_street_game_processor.h"

#include "games/ansi_path.h"
#include "teleport/hot_position_file.h"

int32_t ProStreetGameProcessor::GetGameState() { return LoadHostDword(0xABB510); }

void ProStreetGameProcessor::Initialize() {
    if (skipFrontEnd) WriteHostDword(0xBFBC08, 1);
}

std::array<float, 3> ProStreetGameProcessor::GetCarPosition() {
    return {LoadHostFloat(0xFFF918), -LoadHostFloat(0xFFF910), LoadHostFloat(0xFFF914)};
}

void ProStreetGameProcessor::Teleport(const GamePosition& position) {
    WriteHotPositionFile(GetHotPositionPath(), HOT_POSITION_COMMENT, position);
    StoreHostDword(0xAEB6AC, 1);
}

void ProStreetGameProcessor::RequestHotPositionSave() { StoreHostDword(0xAEB6A8, 1); }

std::wstring ProStreetGameProcessor::GetHotPositionPath() {
    // The file is named after the current track, read afresh at every call. With no track
    // loaded the pointer is zero and there is no file.
    const uint32_t track = static_cast<uint32_t>(LoadHostDword(0xAE334C));
    if (track == 0) return {};
    std::string path = "TRACKS\\HotPosition";
    path += reinterpret_cast<const char*>(static_cast<uintptr_t>(track + 0x80));
    path += ".HOT";
    return AnsiToWide(path);
}

std::string ProStreetGameProcessor::GetEditionName() { return "ProStreet"; }

/*
 * Serves an executable that can move in memory: state reads and flag writes use relocated
 * addresses, and a teleport writes a file before raising its flag.
 */
#include "games/world_game_processor.h"

#include "games/ansi_path.h"
#include "teleport/hot_position_file.h"

int32_t WorldGameProcessor::GetGameState() {
    // The unsigned sum wraps, so a negative delta works: -0x100000 gives 0xBFC730.
    return LoadHostDword(static_cast<uint32_t>(imageBaseDelta) + 0xCFC730);
}

void WorldGameProcessor::Initialize() {}

// No game memory is read, so callers get the origin.
std::array<float, 3> WorldGameProcessor::GetCarPosition() { return {0.0f, 0.0f, 0.0f}; }

void WorldGameProcessor::Teleport(const GamePosition& position) {
    WriteHotPositionFile(GetHotPositionPath(), HOT_POSITION_COMMENT, position);
    WriteRelocatedHostDword(0xD20E94, 1);
}

void WorldGameProcessor::RequestHotPositionSave() { WriteRelocatedHostDword(0xD20E90, 1); }

std::wstring WorldGameProcessor::GetHotPositionPath() { return AnsiToWide("TRACKS\\HotPositionL5RA.HOT"); }

std::string WorldGameProcessor::GetEditionName() { return "World"; }

// Direct3D9APIWrapper::CreateDevice passes this on to InstallOverlayWindowProc.
bool WorldGameProcessor::UsesUnicodeWindow() { return true; }

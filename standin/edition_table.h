#pragma once

#include <cstdint>
#include <string_view>

// What the stand-in knows of each edition of the game: where that edition keeps its state in
// its own image, which file marks its folder and which build the module supports.
//
// Addresses are absolute for the image at 0x400000, where the editions always sit; World's
// (`relocated`) are given as if its image were at 0x400000 and move with the image (the
// standin_moved executable puts it 1 MiB higher).
//
// Trigger flags: the game reads each flag as a 32-bit value and acts when it holds 1, then
// clears it. Underground 2 keeps its two flags in neighbouring bytes (`overlappingTriggers`):
// each is read as the 32-bit value starting at its byte, so the three bytes after the load
// flag count too. They hold other game data (UNDERGROUND2_GAME_DATA, rewritten every frame),
// so only a 32-bit store of 1, which clears them, raises the flag; a byte store does not.
struct EditionInfo {
    const char* key;           // command-line name
    const char* name;          // display name
    const wchar_t* probeFile;  // relative to the game folder
    std::uint32_t entryPoint;  // the supported build's entry point (offset + 0x400000)
    std::uint32_t gameState;   // 32-bit game state
    std::uint32_t carPosition; // three floats, or 0 when the edition keeps none where the module looks
    bool carAxesTurned;        // stored as (-y, z, x) rather than (x, y, z)
    std::uint32_t saveTrigger;
    std::uint32_t loadTrigger;
    bool overlappingTriggers;    // one byte apart; each flag cleared as a byte
    std::uint32_t frontEndFlag;  // 0 when the edition has none
    std::uint32_t codePatchSite; // a code byte the module rewrites, or 0
    const char* hotPositionFile; // under TRACKS; nullptr: named by the current track
    bool unicodeWindow;
    bool relocated; // addresses move with the image
};

inline constexpr std::uint32_t TRACK_POINTER_ADDRESS = 0xAE334C; // ProStreet's current track record
inline constexpr std::uint32_t TRACK_NAME_OFFSET = 0x80;
inline constexpr std::uint8_t ORIGINAL_CODE_BYTE = 0x74; // a conditional short jump
inline constexpr std::int32_t GAME_STATE_FRONT_END = 3;
inline constexpr std::int32_t GAME_STATE_FREE_ROAM = 6;
// The game data in the three bytes after Underground 2's load flag.
inline constexpr std::uint8_t UNDERGROUND2_GAME_DATA[3] = {0x5A, 0xC3, 0x17};
// Where the editions' images sit when they are not moved.
inline constexpr std::uint32_t GAME_IMAGE_BASE = 0x400000;

const EditionInfo* FindEdition(std::string_view key);

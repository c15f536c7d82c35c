#pragma once

#include <cstdint>
#include <string_view>

// What the stand-in knows of each edition of the game: where that edition keeps its state in
// its own image, which file marks its folder and which build the module supports. Addresses
// assume the image at 0x400000, where the stand-in always sits.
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
    bool byteTriggers;           // the two flags are single bytes side by side
    std::uint32_t frontEndFlag;  // 0 when the edition has none
    std::uint32_t codePatchSite; // a code byte the module rewrites, or 0
    const char* hotPositionFile; // under TRACKS; nullptr: named by the current track
    bool unicodeWindow;
};

inline constexpr std::uint32_t TRACK_POINTER_ADDRESS = 0xAE334C; // ProStreet's current track record
inline constexpr std::uint32_t TRACK_NAME_OFFSET = 0x80;
inline constexpr std::uint8_t ORIGINAL_CODE_BYTE = 0x74; // a conditional short jump
inline constexpr std::int32_t GAME_STATE_FRONT_END = 3;
inline constexpr std::int32_t GAME_STATE_FREE_ROAM = 6;

const EditionInfo* FindEdition(std::string_view key);
const EditionInfo* AllEditions(std::size_t& count);

#pragma once

#include "edition_table.h"
#include "hot_position_text.h"
#include "json_line.h"
#include "region_watch.h"

#include <array>
#include <optional>
#include <string>

// The game's state in its own image, at the chosen edition's addresses: the game state, the
// car's position in the edition's storage order, the HotPosition trigger flags, the
// front-end flag, Carbon's code byte and ProStreet's current track. Every store the game
// makes goes through here, so that the region watch tells the module's stores from the
// game's own.
class HostMemory {
  public:
    HostMemory(const EditionInfo& edition, RegionWatch& watch);

    // Puts the game's own values in place before the module is loaded.
    void Prepare(std::int32_t gameState, const std::string& trackName);
    // What the game rewrites every frame (Underground 2's data beside its flags).
    void RefreshGameData();

    std::int32_t GameState() const;
    void SetGameState(std::int32_t state);

    CarPlacement Car() const;
    void SetCar(const CarPlacement& car);

    // The flags as the game reads them (32-bit values); raised when they hold 1.
    bool SaveTriggerRaised() const;
    bool LoadTriggerRaised() const;
    // A 32-bit store of 1, as the module raises a flag.
    void RaiseTrigger(bool save);
    void ClearSaveTrigger();
    void ClearLoadTrigger();

    std::uint32_t FrontEndFlag() const;
    std::uint8_t CodeByte() const;

    // ProStreet: the track name behind the pointer; nothing while the pointer is zero.
    std::optional<std::string> TrackName() const;
    void SetTrack(const std::optional<std::string>& name);

    // The HotPosition file this edition reads and writes, relative to the game folder.
    std::optional<std::wstring> HotPositionPath() const;

    // Adds every watched value, with the addresses and page protections of the sites the
    // module writes, to a report line.
    void Describe(JsonLine& line) const;

    // Values reported on change: name and text of the value.
    std::array<std::pair<const char*, std::string>, 8> Watched() const;

    // An edition address where this image has it (World's move with the image).
    std::uint32_t Address(std::uint32_t editionAddress) const { return editionAddress + delta_; }

  private:
    template <typename T>
    void Store(std::uint32_t address, T value);
    std::uint32_t ReadTrigger(std::uint32_t editionAddress) const;
    void ClearTrigger(std::uint32_t editionAddress);

    const EditionInfo& edition_;
    RegionWatch& watch_;
    std::uint32_t delta_;
    CarPlacement privateCar_;   // editions whose car position the module does not read
    std::uint16_t heading_ = 0; // the heading is the game's own business in every edition
    std::array<char, TRACK_NAME_OFFSET + 64> trackRecord_{};
};

// Where this executable's image sits.
std::uint32_t ImageBase();

#pragma once

#include "edition_table.h"
#include "hot_position_text.h"
#include "json_line.h"

#include <array>
#include <optional>
#include <string>

// The game's state in its own image, at the chosen edition's addresses: the game state, the
// car's position in the edition's storage order, the HotPosition trigger flags, the
// front-end flag, Carbon's code byte and ProStreet's current track.
class HostMemory {
  public:
    explicit HostMemory(const EditionInfo& edition);

    // Puts the game's own values in place before the module is loaded.
    void Prepare(std::int32_t gameState, const std::string& trackName);

    std::int32_t GameState() const;
    void SetGameState(std::int32_t state);

    CarPlacement Car() const;
    void SetCar(const CarPlacement& car);

    bool SaveTriggerRaised() const;
    bool LoadTriggerRaised() const;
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

    // Adds every watched value to a report line.
    void Describe(JsonLine& line) const;

    // Values reported on change: name and text of the value.
    std::array<std::pair<const char*, std::string>, 8> Watched() const;

    const EditionInfo& Edition() const { return edition_; }

  private:
    std::uint32_t ReadTrigger(std::uint32_t address) const;
    void WriteTrigger(std::uint32_t address, std::uint32_t value);

    const EditionInfo& edition_;
    CarPlacement privateCar_;   // editions whose car position the module does not read
    std::uint16_t heading_ = 0; // the heading is the game's own business in every edition
    std::array<char, TRACK_NAME_OFFSET + 64> trackRecord_{};
};

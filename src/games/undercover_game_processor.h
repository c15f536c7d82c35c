/*
 * Declares an adapter whose car position is a constant rather than a read of game memory, and
 * whose teleport goes through a position file.
 */
#pragma once

#include "games/game_processor.h"

// The adapter of Undercover (build 1.0).
class UndercoverGameProcessor : public IGameProcessor {
  public:
    int32_t GetGameState() override;
    void Initialize() override;
    std::array<float, 3> GetCarPosition() override;
    void Teleport(const GamePosition& position) override;
    void RequestHotPositionSave() override;
    std::wstring GetHotPositionPath() override;
    std::string GetEditionName() override;
};

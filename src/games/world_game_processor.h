#pragma once

#include "games/game_processor.h"

// The adapter of World (build 1.0.0.1613). Its executable may be loaded away from 0x400000: its
// addresses are given as linked and moved by imageBaseDelta.
class WorldGameProcessor : public IGameProcessor {
  public:
    int32_t GetGameState() override;
    void Initialize() override;
    std::array<float, 3> GetCarPosition() override;
    void Teleport(const GamePosition& position) override;
    void RequestHotPositionSave() override;
    std::wstring GetHotPositionPath() override;
    std::string GetEditionName() override;
    bool UsesUnicodeWindow() override;
};

#pragma once

#include "games/game_processor.h"
#include "games/module_state.h"

#include <memory>

// An adapter without a game, with three positions: teleports are counted, the list is saved
// into `positionsFile`.
class CountingAdapter : public IGameProcessor {
  public:
    int teleports = 0;
    int32_t GetGameState() override { return GAME_STATE_FREE_ROAM_OR_RACE; }
    void Initialize() override {}
    std::array<float, 3> GetCarPosition() override { return {}; }
    void Teleport(const GamePosition&) override { ++teleports; }
    void RequestHotPositionSave() override {}
    std::wstring GetHotPositionPath() override { return L"HotPosition.txt"; }
    std::string GetEditionName() override { return "Carbon"; }
};

// Installs a CountingAdapter as the process's active one for a test's duration.
class ActiveCountingAdapter {
  public:
    explicit ActiveCountingAdapter(const std::wstring& positionsFile) {
        auto owned = std::make_unique<CountingAdapter>();
        adapter_ = owned.get();
        adapter_->positionsFilePath = positionsFile;
        for (const char* name : {"One", "Two", "Three"}) {
            GamePosition position;
            position.name = name;
            adapter_->positions.push_back(position);
        }
        activeGameProcessor = std::move(owned);
    }
    ActiveCountingAdapter(const ActiveCountingAdapter&) = delete;
    ActiveCountingAdapter& operator=(const ActiveCountingAdapter&) = delete;
    ~ActiveCountingAdapter() { activeGameProcessor.reset(); }

    CountingAdapter* operator->() const { return adapter_; }

  private:
    CountingAdapter* adapter_;
};

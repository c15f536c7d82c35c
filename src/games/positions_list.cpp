// The positions list operations of the edition adapter's base.

#include "base/no_throw.h"
#include "games/game_processor.h"
#include "teleport/hot_position_file.h"
#include "teleport/positions_list_file.h"

#include <mutex>

// The list operations run inside the game's window messages or keyboard reads: nothing may
// leave them. They change the list under the adapter's state lock; files and the game are
// reached outside it.

void IGameProcessor::ReloadPositions() {
    std::vector<GamePosition> loaded;
    RunWithoutThrowing([&] { LoadPositionsFile(positionsFilePath, loaded, &positionsBeyondCap); });
    // The old list goes after the lock: the presenting thread waits only for the swap.
    std::lock_guard lock(stateLock);
    positions.swap(loaded);
    if (currentIndex < 0 || static_cast<size_t>(currentIndex) >= positions.size()) currentIndex = 0;
}

void IGameProcessor::RefreshPositions() {
    ReloadPositions();
    std::lock_guard lock(stateLock);
    if (static_cast<size_t>(currentIndex) >= positions.size())
        currentIndex = static_cast<int32_t>(positions.size()) - 1;
}

void IGameProcessor::BeginAddPosition() {
    RunWithoutThrowing([this] {
        RequestHotPositionSave();
        std::lock_guard lock(stateLock);
        nameBuffer.clear();
        nameEntryActive = true;
    });
}

void IGameProcessor::CompleteAddPosition() {
    RunWithoutThrowing([this] {
        // Whatever the file holds now is taken: the game writes it in its own time.
        GamePosition position = ReadHotPositionFile(GetHotPositionPath());
        position.name = nameBuffer;
        {
            std::lock_guard lock(stateLock);
            positions.push_back(std::move(position));
        }
        SavePositionsFile(positionsFilePath, positions, positionsBeyondCap);
    });
    std::lock_guard lock(stateLock);
    nameBuffer.clear();
    nameEntryActive = false;
}

void IGameProcessor::DeleteCurrentPosition() {
    {
        std::lock_guard lock(stateLock);
        if (currentIndex < 0 || static_cast<size_t>(currentIndex) >= positions.size()) return;
        positions.erase(positions.begin() + currentIndex);
        if (static_cast<size_t>(currentIndex) >= positions.size())
            currentIndex = static_cast<int32_t>(positions.size()) - 1;
    }
    RunWithoutThrowing([this] { SavePositionsFile(positionsFilePath, positions, positionsBeyondCap); });
}

void IGameProcessor::SelectPreviousPosition() {
    std::lock_guard lock(stateLock);
    if (positions.empty()) return;
    currentIndex = static_cast<int32_t>(static_cast<uint32_t>(currentIndex) - 1);
    if (currentIndex < 0) currentIndex = static_cast<int32_t>(positions.size()) - 1;
}

void IGameProcessor::SelectNextPosition() {
    std::lock_guard lock(stateLock);
    if (positions.empty()) return;
    currentIndex = static_cast<int32_t>(static_cast<uint32_t>(currentIndex) + 1);
    if (static_cast<uint32_t>(currentIndex) >= positions.size()) currentIndex = 0;
}

void IGameProcessor::TeleportToCurrentPosition() {
    if (positions.empty() || currentIndex < 0 || static_cast<size_t>(currentIndex) >= positions.size())
        return;
    if (GetGameState() != GAME_STATE_FREE_ROAM_OR_RACE) return;
    RunWithoutThrowing([this] { Teleport(positions[static_cast<size_t>(currentIndex)]); });
}

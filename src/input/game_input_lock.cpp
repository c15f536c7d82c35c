/*
 * Keeps one process-wide atomic flag, so the setter and readers on different threads need no
 * mutex.
 */
#include "input/game_input_lock.h"

#include <atomic>

namespace {

std::atomic<bool> gameInputLocked{false};

} // namespace

bool SetGameInputLocked(bool locked) {
    gameInputLocked.store(locked);
    return locked;
}

bool IsGameInputLocked() { return gameInputLocked.load(); }

// The menu texts of the edition adapter's base.

#include "base/module_version.h"
#include "games/game_processor.h"
#include "menu/menu_screen.h"

#include <shared_mutex>

namespace {

MenuState StateOf(const IGameProcessor& adapter) {
    return {adapter.menuEnabled, adapter.nameEntryActive, adapter.nameBuffer, adapter.positions,
            adapter.currentIndex};
}

} // namespace

// The texts are the presenting thread's copies of the state: composed under the shared lock.

std::string IGameProcessor::BuildMenuText() {
    if (!IsMenuEnabled()) return {};
    const std::string editionName = GetEditionName();
    std::shared_lock lock(stateLock);
    return ComposeMenuText(StateOf(*this), editionName, ModuleBuildDate());
}

std::string IGameProcessor::BuildPositionText() const {
    std::shared_lock lock(stateLock);
    return ComposePositionText(StateOf(*this));
}

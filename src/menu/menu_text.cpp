// The menu texts of the edition adapter's base.

#include "games/game_processor.h"
#include "menu/menu_screen.h"

namespace {

MenuState StateOf(const IGameProcessor& adapter) {
    return {adapter.menuEnabled, adapter.nameEntryActive, adapter.nameBuffer, adapter.positions,
            adapter.currentIndex};
}

} // namespace

std::string IGameProcessor::BuildMenuText() {
    if (!menuEnabled) return {};
    return ComposeMenuText(StateOf(*this), GetEditionName(), ModuleBuildDate());
}

std::string IGameProcessor::BuildPositionText() const { return ComposePositionText(StateOf(*this)); }

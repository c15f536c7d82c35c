// The menu texts as each edition's adapter composes them from its own state.

#include "base/module_version.h"
#include "games/carbon_game_processor.h"
#include "games/most_wanted_game_processor.h"
#include "games/pro_street_game_processor.h"
#include "games/undercover_game_processor.h"
#include "games/underground2_game_processor.h"
#include "games/world_game_processor.h"
#include "menu/menu_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Each instance has the same signature whatever Adapter is, so Make<X> for six unrelated classes
// fits one std::function type in the table below. The unique_ptr to the adapter converts to one to
// the interface on return.
template <typename Adapter>
std::unique_ptr<IGameProcessor> Make() {
    return std::make_unique<Adapter>();
}

struct Edition {
    const char* name;
    // Called once per pass of the test's loop, so no edition sees state left by another.
    std::function<std::unique_ptr<IGameProcessor>()> create;
};

const Edition EDITIONS[] = {{"Underground 2", Make<Underground2GameProcessor>},
                            {"Most Wanted", Make<MostWantedGameProcessor>},
                            {"Carbon", Make<CarbonGameProcessor>},
                            {"ProStreet", Make<ProStreetGameProcessor>},
                            {"Undercover", Make<UndercoverGameProcessor>},
                            {"World", Make<WorldGameProcessor>}};

TEST(MenuText, EachEditionComposesFromItsState) {
    for (const Edition& edition : EDITIONS) {
        auto adapter = edition.create();
        // Nothing has been set yet: the defaults of a new adapter must give two empty texts.
        EXPECT_EQ(adapter->BuildMenuText(), "") << edition.name;
        EXPECT_EQ(adapter->BuildPositionText(), "") << edition.name;

        adapter->menuEnabled = true;
        adapter->positions = {GamePosition{1, 2, 3, 4, "Docks"}, GamePosition{5, 6, 7, 8, "Pier"}};
        // The index counts from 0 and the texts from 1, so 1 shows as "2 of 2" and as "2. Pier".
        adapter->currentIndex = 1;
        EXPECT_EQ(
            adapter->BuildMenuText(),
            "Rallex-Vantor by Orrindel (" + std::string(edition.name) + ") \n" +
                std::string(ModuleBuildDate()) +
                "\n\nPosition: 2 of 2\n\n"
                "F1 or NUMLOCK - enable / disable\nF5 or NUM0 - reload list\nF6 or NUM4 - previous\n"
                "F7 or NUM5 - teleport\nF8 or NUM6 - next\nF9 or INSERT - add\nF10 or DELETE - delete\n")
            << edition.name;
        EXPECT_EQ(adapter->BuildPositionText(), "2. Pier") << edition.name;

        // The positions and the index stay set, so this shows that name entry takes precedence
        // over the "2. Pier" expected just before.
        adapter->nameEntryActive = true;
        adapter->nameBuffer = "Pit lane";
        EXPECT_EQ(adapter->BuildPositionText(), "ENTER NAME:\nPit lane") << edition.name;
    }
}

} // namespace

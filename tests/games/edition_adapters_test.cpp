// The six edition adapters against the game's memory at its own addresses (this executable
// is linked at 0x400000 with the game's data region).

#include "games/carbon_game_processor.h"
#include "games/most_wanted_game_processor.h"
#include "games/pro_street_game_processor.h"
#include "games/undercover_game_processor.h"
#include "games/underground2_game_processor.h"
#include "games/world_game_processor.h"
#include "support/game_memory.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Says what GetCarPosition should make of three stored floats a, b, c: Stored keeps a, b, c and
// Rotated gives c, -a, b. The other two expect zeros, NegativeZero with the sign bit set on the
// second one.
enum class Axes { Stored, Rotated, NegativeZero, Zero };

// What one adapter is expected to use. The tests write and read these addresses themselves, so a
// wrong one in an adapter shows as a value missing from the expected place.
struct Edition {
    const char* name;
    std::function<std::unique_ptr<IGameProcessor>()> create;
    uint32_t gameState;
    uint32_t carPosition; // address of the first stored value, 0 for none
    Axes axes;
    uint32_t saveTrigger;
    uint32_t loadTrigger;
    uint32_t skipFrontEnd; // 0 for none
    const wchar_t* hotPosition;
    bool unicodeWindow;
};

// Gives the adapter types one common signature, so that the table can hold them as `create`; each
// call returns a new adapter that carries no state over from an earlier one.
template <typename Adapter>
std::unique_ptr<IGameProcessor> Make() {
    return std::make_unique<Adapter>();
}

// Carbon and World share one hot position file name, and ProStreet's name holds only while the
// track that SetUp stores, L6R_BASE, is in place.
const Edition EDITIONS[] = {
    {"Underground 2", Make<Underground2GameProcessor>, 0x8654A4, 0x871C20, Axes::Stored, 0x8900CC, 0x8900CD,
     0, L"TRACKS\\HotPositionL4RA.HOT", false},
    {"Most Wanted", Make<MostWantedGameProcessor>, 0x925E90, 0x9386D8, Axes::Rotated, 0x9B0908, 0x9B090C,
     0x926064, L"TRACKS\\HotPositionL2RA.HOT", false},
    {"Carbon", Make<CarbonGameProcessor>, 0xA99BBC, 0xAAB140, Axes::Rotated, 0xB74BF8, 0xB74BFC, 0xA9E620,
     L"TRACKS\\HotPositionL5RA.HOT", false},
    {"ProStreet", Make<ProStreetGameProcessor>, 0xABB510, 0xFFF910, Axes::Rotated, 0xAEB6A8, 0xAEB6AC,
     0xBFBC08, L"TRACKS\\HotPositionL6R_BASE.HOT", false},
    {"Undercover", Make<UndercoverGameProcessor>, 0xDB9538, 0, Axes::NegativeZero, 0x134A294, 0x134A298,
     0xD79364, L"TRACKS\\HotPositionL8R_MW2.HOT", false},
    {"World", Make<WorldGameProcessor>, 0xCFC730, 0, Axes::Zero, 0xD20E90, 0xD20E94, 0,
     L"TRACKS\\HotPositionL5RA.HOT", true},
};

// Holds the address of the track record, whose name text starts 0x80 bytes in, or zero when no
// track is loaded.
constexpr uint32_t PRO_STREET_TRACK_POINTER = 0xAE334C;
constexpr uint32_t TRACK_RECORD = 0x1300000; // a spare spot of the data region
// Initialize puts 0xEB here for Carbon: a single byte, whose neighbours must stay as they are.
constexpr uint32_t CARBON_CODE_PATCH = 0x89584B;

// A null name clears only the pointer. The old text stays in the record, so "no track" is told by
// the pointer alone.
void SetProStreetTrack(const char* name) {
    SetHost<uint32_t>(PRO_STREET_TRACK_POINTER, name ? TRACK_RECORD : 0);
    if (name) std::strcpy(reinterpret_cast<char*>(TRACK_RECORD + 0x80), name);
}

class EditionAdapters : public testing::Test {
  protected:
    void SetUp() override {
        // The region belongs to the process, so values stored by an earlier test in the same run
        // would still be there. The track is set after the clearing, which would otherwise wipe
        // its pointer.
        std::memset(gameMemoryStart, 0, static_cast<size_t>(gameMemoryEnd - gameMemoryStart));
        std::filesystem::create_directory(folder / L"TRACKS");
        SetProStreetTrack("L6R_BASE");
    }

    TempFolder folder;
    // Must stay below `folder`: its initializer reads folder.path(), and members are destroyed in
    // reverse order, so this one goes before the folder does. The relative TRACKS paths of the
    // table count on this current directory.
    CurrentDirectory current{folder.path()};
};

TEST_F(EditionAdapters, NamesAndWindows) {
    for (const Edition& edition : EDITIONS) {
        auto adapter = edition.create();
        EXPECT_EQ(adapter->GetEditionName(), edition.name);
        EXPECT_EQ(adapter->UsesUnicodeWindow(), edition.unicodeWindow) << edition.name;
        EXPECT_EQ(adapter->GetHotPositionPath(), edition.hotPosition) << edition.name;
        // This executable lies at 0x400000.
        EXPECT_EQ(adapter->imageBaseDelta, 0);
        EXPECT_EQ(adapter->currentIndex, 0);
        EXPECT_TRUE(adapter->positions.empty());
        EXPECT_FALSE(adapter->menuEnabled || adapter->nameEntryActive || adapter->skipFrontEnd);
    }
}

TEST_F(EditionAdapters, ReadTheGameState) {
    for (const Edition& edition : EDITIONS) {
        auto adapter = edition.create();
        EXPECT_EQ(adapter->GetGameState(), 0) << edition.name;
        SetHost<int32_t>(edition.gameState, 6);
        EXPECT_EQ(adapter->GetGameState(), GAME_STATE_FREE_ROAM_OR_RACE) << edition.name;
        // -70000 does not fit in 16 bits, so a narrower read could not give it back.
        SetHost<int32_t>(edition.gameState, -70000);
        EXPECT_EQ(adapter->GetGameState(), -70000) << edition.name;
    }
}

TEST_F(EditionAdapters, ReadTheCarPositionInModuleAxes) {
    for (const Edition& edition : EDITIONS) {
        // Rows without an address store nothing, as a write near address 0 would end the test
        // process.
        if (edition.carPosition) {
            SetHost<float>(edition.carPosition, 1.5f);
            SetHost<float>(edition.carPosition + 4, -2.5f);
            SetHost<float>(edition.carPosition + 8, 3.25f);
        }
        const std::array<float, 3> position = edition.create()->GetCarPosition();
        switch (edition.axes) {
        case Axes::Stored:
            EXPECT_EQ(position, (std::array{1.5f, -2.5f, 3.25f})) << edition.name;
            break;
        case Axes::Rotated:
            EXPECT_EQ(position, (std::array{3.25f, -1.5f, -2.5f})) << edition.name;
            break;
        case Axes::NegativeZero:
            EXPECT_EQ(position, (std::array{0.0f, 0.0f, 0.0f})) << edition.name;
            // -0.0f compares equal to 0.0f, so the array comparison passes for either and only
            // signbit tells them apart.
            EXPECT_TRUE(std::signbit(position[1]) && !std::signbit(position[0]) &&
                        !std::signbit(position[2]));
            break;
        case Axes::Zero:
            EXPECT_EQ(position, (std::array{0.0f, 0.0f, 0.0f})) << edition.name;
            EXPECT_FALSE(std::signbit(position[0]) || std::signbit(position[1]) || std::signbit(position[2]));
            break;
        }
    }
    // The sign flip toggles the sign bit, also of a stored zero.
    SetHost<float>(0x9386D8, 0.0f);
    // Computing 0 - x would give +0.0 for a stored zero and fail here; toggling the bit gives
    // -0.0.
    EXPECT_TRUE(std::signbit(MostWantedGameProcessor().GetCarPosition()[1]));
}

TEST_F(EditionAdapters, TriggersAndHotPositionFile) {
    for (const Edition& edition : EDITIONS) {
        auto adapter = edition.create();
        adapter->RequestHotPositionSave();
        // Has to be checked before Teleport: Underground 2's load trigger lies one byte higher,
        // and its store would make this 32-bit read give 0x101 instead of 1.
        EXPECT_EQ(Host<uint32_t>(edition.saveTrigger), 1u) << edition.name;
        EXPECT_FALSE(std::filesystem::exists(edition.hotPosition)) << edition.name;

        adapter->Teleport(GamePosition{812.5f, -20.5f, 300, 90, "Bridge"});
        EXPECT_EQ(Host<uint32_t>(edition.loadTrigger), 1u) << edition.name;
        // The angle 90 becomes 16384, which is 90 / 360 * 65536. The position's name does not
        // appear in the file.
        EXPECT_EQ(ReadBytes(edition.hotPosition),
                  "//\r\n//Rallex-Vantor by Orrindel\r\n//\r\n\r\n"
                  "HOTPOSITION: 812.5, -20.5, 300 Angle = 16384 Speed = 0.0\r\n")
            << edition.name;
        // World comes after Carbon and uses the same file name, so a file left here would fail its
        // check that a save request writes none.
        std::filesystem::remove(edition.hotPosition);
    }
}

TEST_F(EditionAdapters, TeleportRaisesTheTriggerWithoutFile) {
    // The folder is still empty, so a plain remove is enough. Without it the relative path has no
    // place to create a file in, and the trigger must go up all the same.
    std::filesystem::remove(folder / L"TRACKS");
    for (const Edition& edition : EDITIONS) {
        edition.create()->Teleport(GamePosition{1, 2, 3, 4, {}});
        EXPECT_EQ(Host<uint32_t>(edition.loadTrigger), 1u) << edition.name;
    }
}

// Underground 2's triggers lie one byte apart and both are 32-bit stores.
TEST_F(EditionAdapters, Underground2TriggersOverlap) {
    Underground2GameProcessor adapter;
    // The 0xAA fill shows which bytes a store leaves alone. Index 4 of the dump is the save
    // trigger at 0x8900CC, index 5 the load trigger at 0x8900CD.
    std::memset(reinterpret_cast<void*>(0x8900C8), 0xAA, 16);
    adapter.RequestHotPositionSave();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(0x8900C8);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 10),
              (std::vector<unsigned char>{0xAA, 0xAA, 0xAA, 0xAA, 1, 0, 0, 0, 0xAA, 0xAA}));
    // This store covers indices 5 to 8: it leaves the save byte at 4 set and turns index 8 from
    // 0xAA to 0.
    adapter.Teleport(GamePosition{});
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 10),
              (std::vector<unsigned char>{0xAA, 0xAA, 0xAA, 0xAA, 1, 1, 0, 0, 0, 0xAA}));
    // The second save covers indices 4 to 7 again and so clears the load trigger at 5; the 0 at
    // index 8 remains from the teleport.
    adapter.RequestHotPositionSave();
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 10),
              (std::vector<unsigned char>{0xAA, 0xAA, 0xAA, 0xAA, 1, 0, 0, 0, 0, 0xAA}));
}

TEST_F(EditionAdapters, InitializePatches) {
    for (bool skip : {false, true}) {
        for (const Edition& edition : EDITIONS) {
            // Cleared for each adapter, since the patches of the previous one would otherwise
            // still be there and count against this one.
            std::memset(gameMemoryStart, 0, static_cast<size_t>(gameMemoryEnd - gameMemoryStart));
            // Known values on both sides of the patched byte show a store that is wider than one
            // byte or off by one.
            SetHost<uint8_t>(CARBON_CODE_PATCH - 1, 0x74);
            SetHost<uint8_t>(CARBON_CODE_PATCH + 1, 0x12);
            auto adapter = edition.create();
            adapter->skipFrontEnd = skip;
            adapter->Initialize();
            for (const Edition& other : EDITIONS) {
                if (!other.skipFrontEnd) continue;
                // Only the row being initialized may have its flag set, and only with `skip` on.
                // Comparing addresses works because both references point into EDITIONS.
                const uint32_t expected = skip && &other == &edition ? 1 : 0;
                EXPECT_EQ(Host<uint32_t>(other.skipFrontEnd), expected) << edition.name << " " << skip;
            }
            const bool carbon = edition.create()->GetEditionName() == "Carbon";
            // Carbon's code byte is patched whether or not the front end is skipped; for the other
            // editions it keeps the cleared 0.
            EXPECT_EQ(Host<uint8_t>(CARBON_CODE_PATCH), carbon ? 0xEB : 0) << edition.name << " " << skip;
            EXPECT_EQ(Host<uint8_t>(CARBON_CODE_PATCH - 1), 0x74);
            EXPECT_EQ(Host<uint8_t>(CARBON_CODE_PATCH + 1), 0x12);
        }
    }
}

TEST_F(EditionAdapters, WorldFollowsTheImageBase) {
    WorldGameProcessor world;
    SetHost<int32_t>(0xCFC730, 6);
    SetHost<int32_t>(0xCFD730, 9);
    EXPECT_EQ(world.GetGameState(), 6);
    // The delta is added at the time of the call: 0xCFC730 + 0x1000 is 0xCFD730, where 9 is
    // stored. Setting it after construction is therefore enough.
    world.imageBaseDelta = 0x1000;
    EXPECT_EQ(world.GetGameState(), 9);
    world.RequestHotPositionSave();
    world.Teleport(GamePosition{});
    EXPECT_EQ(Host<uint32_t>(0xD21E90), 1u);
    EXPECT_EQ(Host<uint32_t>(0xD21E94), 1u);
    // The addresses without the delta must stay untouched, which rules out a store to both places.
    EXPECT_EQ(Host<uint32_t>(0xD20E90), 0u);
    EXPECT_EQ(Host<uint32_t>(0xD20E94), 0u);
}

TEST_F(EditionAdapters, ProStreetReadsTheTrackAtEveryCall) {
    ProStreetGameProcessor adapter;
    EXPECT_EQ(adapter.GetHotPositionPath(), L"TRACKS\\HotPositionL6R_BASE.HOT");
    SetProStreetTrack("L6R_Tokyo");
    EXPECT_EQ(adapter.GetHotPositionPath(), L"TRACKS\\HotPositionL6R_Tokyo.HOT");

    // No track loaded: no path, so teleport writes no file (the trigger still goes up) and
    // capturing reads none.
    SetProStreetTrack(nullptr);
    // The result is an empty path, not the file name with an empty track in it.
    EXPECT_EQ(adapter.GetHotPositionPath(), L"");
    adapter.Teleport(GamePosition{1, 2, 3, 4, {}});
    EXPECT_EQ(Host<uint32_t>(0xAEB6AC), 1u);
    // Checked before the next line puts a file into the folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder / L"TRACKS"));
    // A decoy under the name that an empty track name would give. Reading it would put 5, 6, 7
    // into the new position instead of the zeros expected below.
    WriteBytes(folder / L"TRACKS" / L"HotPosition.HOT", "HOTPOSITION: 5, 6, 7 Angle = 0 Speed = 0.0\r\n");
    adapter.positionsFilePath = L"GamePositions.txt";
    adapter.BeginAddPosition();
    adapter.nameBuffer = "No track";
    adapter.CompleteAddPosition();
    EXPECT_EQ(adapter.positions, (std::vector<GamePosition>{{0, 0, 0, 0, "No track"}}));
}

TEST_F(EditionAdapters, StoreStateInSettings) {
    CarbonGameProcessor adapter;
    // The three values differ from the default settings, so a field that is not copied shows.
    adapter.currentIndex = -1;
    adapter.positionsFilePath = L"D:\\Lists\\Mine.txt";
    adapter.skipFrontEnd = true;
    Settings settings;
    adapter.StoreStateInSettings(settings);
    EXPECT_EQ(settings.CurrentIndex, -1);
    EXPECT_EQ(settings.PositionsFilePath, L"D:\\Lists\\Mine.txt");
    EXPECT_TRUE(settings.SkipFE);
}

// One page of its own with a chosen protection, released with the object.
class ProtectedPage {
  public:
    explicit ProtectedPage(DWORD protection)
        : page_(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, protection)) {}
    ~ProtectedPage() { VirtualFree(page_, 0, MEM_RELEASE); }
    // The cast loses nothing only as long as pointers are 32 bits wide.
    uint32_t Address(uint32_t offset) const {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(page_)) + offset;
    }
    // Asks the system for the protection in force now, not for the one given at the start.
    DWORD Protection() const {
        MEMORY_BASIC_INFORMATION info = {};
        VirtualQuery(page_, &info, sizeof info);
        return info.Protect;
    }

  private:
    void* page_;
};

TEST_F(EditionAdapters, ProtectedWritesRestoreTheProtection) {
    for (DWORD protection : {PAGE_READONLY, PAGE_EXECUTE_READ, PAGE_READWRITE}) {
        ProtectedPage page(protection);
        // 0x7FE is no multiple of four, yet all four bytes, up to 0x801, lie within the page.
        IGameProcessor::WriteHostDword(page.Address(0x7FE), 0x11223344); // unaligned
        IGameProcessor::WriteHostByte(page.Address(0x10), 0xEB);
        EXPECT_EQ(Host<uint32_t>(page.Address(0x7FE)), 0x11223344u);
        EXPECT_EQ(Host<uint8_t>(page.Address(0x10)), 0xEB);
        EXPECT_EQ(page.Protection(), protection);
    }
    CarbonGameProcessor adapter;
    adapter.imageBaseDelta = 0x100;
    // Unlike WriteHostDword, this adds the adapter's delta: 0x1200000 + 0x100 is 0x1200100.
    adapter.WriteRelocatedHostDword(0x1200000, 7);
    EXPECT_EQ(Host<uint32_t>(0x1200100), 7u);
}

// Another program in the game folder may load the module: where it holds no memory, or none it
// may write, the edition's writes are left out rather than ending the process.
TEST_F(EditionAdapters, WritesWhereTheProcessHoldsNothingWritableAreLeftOut) {
    auto* region = static_cast<uint8_t*>(VirtualAlloc(nullptr, 0x2000, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(region, nullptr);
    const auto address = [&](uint32_t offset) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region)) + offset;
    };
    // Neither page is committed yet, so a plain store would raise an access violation. Reaching
    // the next line is the check.
    IGameProcessor::WriteHostDword(address(0x1010), 1); // reserved, never committed
    IGameProcessor::WriteHostByte(address(0x1020), 0xEB);
    // Half in a committed read-only page, half in the reserved one: nothing of it is stored.
    ASSERT_NE(VirtualAlloc(region, 0x1000, MEM_COMMIT, PAGE_READONLY), nullptr);
    // Bytes 0xFFE and 0xFFF are in the first page, 0x1000 and 0x1001 in the second.
    IGameProcessor::WriteHostDword(address(0xFFE), 0x11223344);
    // Reads just the two committed bytes, since a 32-bit read would fault. A newly committed page
    // holds zeros, so 0 means nothing was stored.
    EXPECT_EQ(Host<uint16_t>(address(0xFFE)), 0);
    MEMORY_BASIC_INFORMATION info = {};
    VirtualQuery(region, &info, sizeof info);
    // A write that is left out must not leave the first page writable either.
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READONLY));
    VirtualFree(region, 0, MEM_RELEASE);
}

} // namespace

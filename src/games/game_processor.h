#pragma once

#include "base/slim_lock.h"
#include "config/settings.h"
#include "teleport/game_position.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The value of GetGameState at which the player is in free roam or in a race: teleport and
// the position display are available then.
inline constexpr int32_t GAME_STATE_FREE_ROAM_OR_RACE = 6;

// The comment that the module writes into the HotPosition files it composes.
inline constexpr char HOT_POSITION_COMMENT[] = "Rallex-Vantor by Orrindel";

// The module's only view of the host game's internals: one subclass per supported edition
// knows its addresses, files and patches. The base carries the teleport and menu state.
// The virtual operations keep this slot order.
class IGameProcessor {
  public:
    IGameProcessor();
    IGameProcessor(const IGameProcessor&) = delete;
    IGameProcessor& operator=(const IGameProcessor&) = delete;

    // The host's game-state value, one 32-bit load.
    virtual int32_t GetGameState() = 0;
    // One-time memory patches, applied once after the adapter is filled from the settings.
    virtual void Initialize() = 0;
    // The car's position in the module's axis order.
    virtual std::array<float, 3> GetCarPosition() = 0;
    // Writes the HotPosition file and raises the host's load trigger.
    virtual void Teleport(const GamePosition& position) = 0;
    // Raises the host's save trigger: the game then writes its HotPosition file.
    virtual void RequestHotPositionSave() = 0;
    // The edition's HotPosition file, relative to the current directory.
    virtual std::wstring GetHotPositionPath() = 0;
    virtual std::string GetEditionName() = 0;
    // Whether the game's window is a Unicode window.
    virtual bool UsesUnicodeWindow();
    virtual ~IGameProcessor();

    // Positions list.
    void ReloadPositions();
    void RefreshPositions();
    void BeginAddPosition();
    void CompleteAddPosition();
    void DeleteCurrentPosition();
    void SelectPreviousPosition();
    void SelectNextPosition();
    void TeleportToCurrentPosition();

    // Menu keys and name entry, fed from the game window's key messages and the game's
    // keyboard reads (input/menu_key_input.h), one press at a time.
    // Runs the action bound to the virtual-key code in the menu's present state; true for a
    // toggle key, and for the menu's other keys while the menu is shown.
    bool OnKeyDown(uint16_t virtualKey);
    // Edits the name of the position being added (backspace, tab, printable ASCII).
    void OnChar(uint32_t character);
    static constexpr size_t MAX_NAME_LENGTH = 32;

    // Asked each frame by the presenting thread.
    bool IsTeleportAvailable();
    bool IsMenuEnabled() const;

    // Menu texts, composed afresh each frame: the top-left text (empty while hidden) and the
    // centre text while teleport is available.
    std::string BuildMenuText();
    std::string BuildPositionText() const;

    // Copies the state that outlives the process into the settings saved at detach.
    void StoreStateInSettings(Settings& settings) const;

    // Host memory writes with the page protection lifted for the store and restored after it.
    static void WriteHostDword(uint32_t address, uint32_t value);
    static void WriteHostByte(uint32_t address, uint8_t value);
    // WriteHostDword at an address of the executable as linked at 0x400000.
    void WriteRelocatedHostDword(uint32_t address, uint32_t value) const;

    // The menu state and the list below are changed by the key handlers and read by the
    // thread that presents, which may be another. The handlers run one at a time (the menu's
    // key input holds one lock around each, on the window's thread or a thread that reads a
    // keyboard), and read them without `stateLock`; their changes hold it exclusively and the
    // presenting thread's reads hold it shared, each only for the change or the copy (never
    // for a file or the game).
    mutable SlimLock stateLock;
    std::vector<GamePosition> positions;
    int32_t currentIndex = 0;
    bool menuEnabled = false;
    bool nameEntryActive = false;
    std::string nameBuffer;
    std::wstring positionsFilePath;
    // The lines of the positions list file after the first MAX_LOADED_POSITIONS, which the
    // list does not load: every save writes them back unchanged after the entries.
    std::string positionsBeyondCap;
    // Load address of the host executable minus 0x400000.
    int32_t imageBaseDelta = 0;
    bool skipFrontEnd = false;
};

// Plain host memory access at a fixed address, without touching the page protection.
// Trigger stores are single 32-bit stores, also at unaligned addresses.
int32_t LoadHostDword(uint32_t address);
void StoreHostDword(uint32_t address, uint32_t value);
float LoadHostFloat(uint32_t address);

// The hook and the proxies over doubles of the system's objects: the device types Wine has no
// device for, answers Wine does not give, and buffers and states that change as a test says.

#include "base/module_log.h"
#include "input/direct_input8_hook.h"
#include "input/fake_direct_input.h"
#include "input/game_input_lock.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr DWORD KEYBOARD = DI8DEVTYPE_KEYBOARD | (DI8DEVTYPEKEYBOARD_PCENH << 8);
constexpr DWORD MOUSE = DI8DEVTYPE_MOUSE | (DI8DEVTYPEMOUSE_TRADITIONAL << 8);
constexpr DWORD JOYSTICK = DI8DEVTYPE_JOYSTICK | (DI8DEVTYPEJOYSTICK_STANDARD << 8);
constexpr DWORD RECORD = sizeof(DIDEVICEOBJECTDATA);

class ProxiesOverDoubles : public testing::Test {
  protected:
    void SetUp() override {
        realDirectInput8Create = &FakeDirectInput8Create;
        fakeCreation = {};
    }
    void TearDown() override {
        realDirectInput8Create = &DirectInput8Create;
        SetGameInputLocked(false);
    }

    // The object the game gets from the hooked creation, asking for the given interface.
    IDirectInput8A* GameDirectInput(FakeDirectInput& directInput, REFIID interfaceId) {
        fakeCreation.object = &directInput;
        void* object = nullptr;
        EXPECT_EQ(HookedDirectInput8Create(GetModuleHandleW(nullptr), 0x0800, interfaceId, &object, nullptr),
                  DI_OK);
        return static_cast<IDirectInput8A*>(object);
    }

    // The device as the game gets it, with `format` set through the proxy (none: not set).
    IDirectInputDevice8A* GameDevice(FakeDevice& device, const DIDATAFORMAT* format) {
        directInputs.emplace_back(std::make_unique<FakeDirectInput>(&device, DI_OK));
        IDirectInput8A* game = GameDirectInput(*directInputs.back(), IID_IDirectInput8A);
        IDirectInputDevice8A* gameDevice = nullptr;
        EXPECT_EQ(game->CreateDevice(GUID_SysKeyboard, &gameDevice, nullptr), DI_OK);
        if (format != nullptr && gameDevice != nullptr) {
            EXPECT_EQ(gameDevice->SetDataFormat(format), DI_OK);
        }
        return gameDevice;
    }

    std::vector<std::unique_ptr<FakeDirectInput>> directInputs;
};

bool AllBytes(const void* data, size_t size, BYTE value) {
    const auto* bytes = static_cast<const BYTE*>(data);
    return std::all_of(bytes, bytes + size, [value](BYTE b) { return b == value; });
}

// A buffered read of the game's; each slot is filled with 0xCC before.
std::vector<DIDEVICEOBJECTDATA> Read(IDirectInputDevice8A* device, DWORD capacity, DWORD flags = 0,
                                     HRESULT expected = DI_OK) {
    std::vector<DIDEVICEOBJECTDATA> records(capacity, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
    DWORD count = capacity;
    EXPECT_EQ(device->GetDeviceData(RECORD, records.data(), &count, flags), expected);
    records.resize(SUCCEEDED(expected) ? count : 0);
    return records;
}

struct Shown {
    DWORD offset;
    DWORD data;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* out) { *out << "[" << s.offset << "," << s.data << "]"; }

std::vector<Shown> OffsetsAndData(const std::vector<DIDEVICEOBJECTDATA>& records) {
    std::vector<Shown> shown;
    for (const auto& record : records) shown.push_back({record.dwOfs, record.dwData});
    return shown;
}

// The buttons a game that keeps its table from buffered records holds down.
class GameTable {
  public:
    void Apply(const std::vector<DIDEVICEOBJECTDATA>& records) {
        for (const auto& record : records) down_[record.dwOfs] = (record.dwData & 0x80) != 0;
    }
    bool Down(DWORD offset) const { return down_.count(offset) && down_.at(offset); }

  private:
    std::map<DWORD, bool> down_;
};

// Only keyboards and mice are blanked: a zero axis of a wheel, pedal or stick is full lock,
// not "no input", and a zero hat is "north pressed".
TEST_F(ProxiesOverDoubles, OnlyKeyboardsAndMiceReadBlankWhileLocked) {
    constexpr DWORD GAMEPAD = DI8DEVTYPE_GAMEPAD | (DI8DEVTYPEGAMEPAD_STANDARD << 8);
    const struct {
        const char* name;
        DWORD type;
        bool blank;
    } types[] = {
        {"keyboard", KEYBOARD, true},
        {"mouse", MOUSE, true},
        {"HID mouse", MOUSE | DIDEVTYPE_HID, true},
        {"joystick", JOYSTICK, false},
        {"gamepad", GAMEPAD, false},
        {"HID joystick", JOYSTICK | DIDEVTYPE_HID, false},
        {"wheel with pedals", DI8DEVTYPE_DRIVING | (DI8DEVTYPEDRIVING_DUALPEDALS << 8), false},
        {"separate pedals", DI8DEVTYPE_DRIVING | (DI8DEVTYPEDRIVING_THREEPEDALS << 8), false},
        {"flight stick", DI8DEVTYPE_FLIGHT | (DI8DEVTYPEFLIGHT_STICK << 8), false},
        {"first person", DI8DEVTYPE_1STPERSON, false},
        {"supplemental", DI8DEVTYPE_SUPPLEMENTAL | (DI8DEVTYPESUPPLEMENTAL_RUDDERPEDALS << 8), false},
        {"other device", DI8DEVTYPE_DEVICE, false},
        {"screen pointer", DI8DEVTYPE_SCREENPOINTER, false},
    };
    struct Case {
        std::string name;
        DWORD type;
        GUID guid;
        bool wideDevice;    // answers only the wide device-instance structure
        bool wideInterface; // the game asked for IDirectInput8W
        bool live;
    };
    std::vector<Case> cases;
    for (const auto& t : types)
        for (const bool wide : {false, true})
            cases.push_back(
                {std::string(wide ? "wide " : "") + t.name, t.type, GUID_Joystick, wide, wide, !t.blank});
    // A device whose type cannot be read is blanked, whatever it was created as: it may be a
    // keyboard, and the menu's keys must not also drive the car.
    cases.push_back(
        {"joystick whose information cannot be read", JOYSTICK, GUID_Joystick, true, false, false});
    cases.push_back(
        {"keyboard whose information cannot be read", KEYBOARD, GUID_SysKeyboard, true, false, false});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice device(c.type, c.wideDevice);
        FakeDirectInput directInput(&device, DI_OK);
        IDirectInput8A* game =
            GameDirectInput(directInput, c.wideInterface ? IID_IDirectInput8W : IID_IDirectInput8A);
        ASSERT_NE(game, nullptr);
        ASSERT_NE(game, &directInput);
        IDirectInputDevice8A* gameDevice = nullptr;
        ASSERT_EQ(game->CreateDevice(c.guid, &gameDevice, nullptr), DI_OK);
        ASSERT_NE(gameDevice, &device);
        EXPECT_EQ(device.infoRequests, 1);

        for (const bool locked : {true, false}) {
            SetGameInputLocked(locked);
            const bool real = c.live || !locked;
            std::vector<BYTE> state(device.state.size(), 0xCC);
            EXPECT_EQ(gameDevice->GetDeviceState(static_cast<DWORD>(state.size()), state.data()), DI_OK);
            EXPECT_TRUE(AllBytes(state.data(), state.size(), real ? 0x5A : 0x00)) << locked;

            for (DWORD i = 0; i < 3; ++i) device.Queue({DIJOFS_BUTTON(i), 0x80, 1000 + i, 7 + i, 99});
            const auto records = Read(gameDevice, 8);
            ASSERT_EQ(records.size(), 3u);
            EXPECT_EQ(records[2].dwTimeStamp, real ? 1002u : 0u) << locked;
            EXPECT_EQ(AllBytes(records.data(), records.size() * RECORD, 0), !real) << locked;

            // A blanked read empties the device's buffer; live reads leave what they did not take.
            for (DWORD i = 0; i < 3; ++i) device.Queue({DIJOFS_BUTTON(i), 0x80, 1010 + i, 17 + i, 99});
            const auto fitted = Read(gameDevice, 2);
            ASSERT_EQ(fitted.size(), 2u);
            EXPECT_EQ(AllBytes(fitted.data(), fitted.size() * RECORD, 0), !real) << locked;
            EXPECT_EQ(device.buffer.size(), real ? 1u : 0u) << locked;
            device.buffer.clear();
        }
        // One flush for the blanked state read, one for the records the blanked read had no room
        // for.
        EXPECT_EQ(device.flushes, c.live ? 0 : 2);

        EXPECT_EQ(gameDevice->AddRef(), 2u);
        EXPECT_EQ(gameDevice->Release(), 1u);
        EXPECT_EQ(gameDevice->Release(), 0u);
        EXPECT_EQ(device.references, 0u);
        // The creation's extra reference keeps the object.
        EXPECT_EQ(game->Release(), 1u);
    }
}

TEST_F(ProxiesOverDoubles, CreationAsksForVersion8AndPassesFailuresOn) {
    FakeDevice device(KEYBOARD, false);
    FakeDirectInput directInput(&device, DI_OK);
    fakeCreation.object = &directInput;
    void* object = nullptr;
    EXPECT_EQ(HookedDirectInput8Create(nullptr, 0x0700, IID_IDirectInput8W, &object, nullptr), DI_OK);
    EXPECT_EQ(fakeCreation.version, 0x0800u);
    EXPECT_TRUE(IsEqualIID(fakeCreation.interfaceId, IID_IDirectInput8W));
    EXPECT_NE(object, nullptr);
    EXPECT_NE(object, &directInput);
    EXPECT_EQ(directInput.references, 2u); // the game's and the creation's extra one

    // A failure, or a success without an object, reaches the game as it is: no proxy.
    for (const HRESULT result : {DIERR_NOINTERFACE, DIERR_OUTOFMEMORY, DI_OK, S_FALSE}) {
        SCOPED_TRACE(testing::Message() << std::hex << result);
        fakeCreation.object = nullptr;
        fakeCreation.result = result;
        object = &directInput;
        EXPECT_EQ(HookedDirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &object, nullptr), result);
        EXPECT_EQ(object, nullptr);
    }
}

TEST_F(ProxiesOverDoubles, MissingPointersWhileLockedReachOnlyTheDevice) {
    FakeDevice device(KEYBOARD, false);
    IDirectInputDevice8A* gameDevice = GameDevice(device, &c_dfDIKeyboard);
    ASSERT_NE(gameDevice, nullptr);
    SetGameInputLocked(true);
    DIDEVICEOBJECTDATA records[4];
    EXPECT_EQ(gameDevice->GetDeviceData(RECORD, records, nullptr, 0), E_POINTER);
    EXPECT_EQ(gameDevice->GetDeviceState(256, nullptr), E_POINTER);
    // A flush returns nothing to zero.
    DWORD all = INFINITE;
    EXPECT_EQ(gameDevice->GetDeviceData(RECORD, nullptr, &all, 0), DI_OK);
    EXPECT_EQ(gameDevice->Release(), 0u);
}

// A failed read returns nothing: the count may still be the caller's capacity, and the
// caller's buffer is left alone, a state's as a record's.
TEST_F(ProxiesOverDoubles, FailedReadsWhileLockedLeaveTheBuffer) {
    FakeDevice device(KEYBOARD, false);
    IDirectInputDevice8A* gameDevice = GameDevice(device, &c_dfDIKeyboard);
    ASSERT_NE(gameDevice, nullptr);
    device.readFailure = DIERR_NOTACQUIRED;
    device.stateFailure = DIERR_INPUTLOST;
    SetGameInputLocked(true);
    for (const DWORD flags : {DWORD{0}, DWORD{DIGDD_PEEK}}) {
        SCOPED_TRACE(flags);
        std::array<DIDEVICEOBJECTDATA, 4> records;
        std::memset(records.data(), 0xCC, sizeof records);
        DWORD count = records.size();
        EXPECT_EQ(gameDevice->GetDeviceData(RECORD, records.data(), &count, flags), DIERR_NOTACQUIRED);
        EXPECT_EQ(count, records.size());
        EXPECT_TRUE(AllBytes(records.data(), sizeof records, 0xCC));
    }
    std::array<BYTE, 256> keys;
    keys.fill(0xCC);
    EXPECT_EQ(gameDevice->GetDeviceState(keys.size(), keys.data()), DIERR_INPUTLOST);
    EXPECT_TRUE(AllBytes(keys.data(), keys.size(), 0xCC));
    EXPECT_EQ(gameDevice->Release(), 0u);
}

// What the device takes in while the game's read is under way, after the real read has returned,
// is its next read's: blank while the menu shows, as it is once the menu has hidden meanwhile.
// The records a read left for want of room are taken with it.
TEST_F(ProxiesOverDoubles, RecordsThatComeDuringABlankedReadWaitForTheNextRead) {
    FakeDevice device(KEYBOARD, false);
    IDirectInputDevice8A* keyboard = GameDevice(device, &c_dfDIKeyboard);
    ASSERT_NE(keyboard, nullptr);
    GameTable table;

    SetGameInputLocked(true);
    device.Press(DIK_X);
    device.afterNextRecordRead = [&] { device.Release(DIK_X); };
    EXPECT_EQ(Read(keyboard, 8).size(), 1u);
    const auto blank = Read(keyboard, 8);
    EXPECT_EQ(blank.size(), 1u);
    EXPECT_TRUE(AllBytes(blank.data(), blank.size() * RECORD, 0));

    // The menu hides, and the player presses W, as a blanked read returns.
    device.Press(DIK_Z);
    device.Release(DIK_Z);
    device.afterNextRecordRead = [&] {
        SetGameInputLocked(false);
        device.Press(DIK_W);
    };
    EXPECT_EQ(Read(keyboard, 8).size(), 2u);
    table.Apply(Read(keyboard, 8));
    EXPECT_TRUE(table.Down(DIK_W));

    // The same after a blanked state read, which takes no record itself.
    SetGameInputLocked(true);
    device.Release(DIK_W);
    device.afterNextStateRead = [&] {
        SetGameInputLocked(false);
        device.Press(DIK_S);
    };
    std::array<BYTE, 256> keys{};
    ASSERT_EQ(keyboard->GetDeviceState(keys.size(), keys.data()), DI_OK);
    table.Apply(Read(keyboard, 8));
    EXPECT_FALSE(table.Down(DIK_W));
    EXPECT_TRUE(table.Down(DIK_S));

    SetGameInputLocked(true);
    for (const DWORD key : {DIK_A, DIK_D, DIK_Q}) device.Press(key);
    EXPECT_EQ(Read(keyboard, 2).size(), 2u);
    EXPECT_TRUE(device.buffer.empty());
    EXPECT_EQ(keyboard->Release(), 0u);
}

// The log names each device the game creates by its product name, as the game reads it, beside
// the GUID it was created with, and says whether it reads blank while the menu shows.
TEST_F(ProxiesOverDoubles, TheLogNamesEachDeviceAndWhatTheMenuDoesToIt) {
    constexpr GUID WHEEL = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    const std::string blank = " created by the game: it reads blank to the game while the menu shows\r\n";
    const std::string live =
        " created by the game: it stays live while the menu shows (a joystick or gamepad)\r\n";
    const struct {
        const char* name;
        DWORD type;
        GUID guid;
        bool wideDevice;
        bool wideInterface;
        std::string line;
    } cases[] = {
        {"Keyboard", DI8DEVTYPE_KEYBOARD, GUID_SysKeyboard, false, false,
         " DirectInput device \"Keyboard\" {6F1D2B61-D5A0-11CF-BFC7-444553540000}" + blank},
        {"Racing Wheel GT", DI8DEVTYPE_DRIVING, WHEEL, false, false,
         " DirectInput device \"Racing Wheel GT\" {01234567-89AB-CDEF-0123-456789ABCDEF}" + live},
        {"Wide Pad", DI8DEVTYPE_GAMEPAD, GUID_Joystick, true, true,
         " DirectInput device \"Wide Pad\" {6F1D2B70-D5A0-11CF-BFC7-444553540000}" + live},
        // Information it cannot read: no name, and blanked as a possible keyboard.
        {"Unread", DI8DEVTYPE_JOYSTICK, GUID_SysMouse, true, false,
         " DirectInput device {6F1D2B60-D5A0-11CF-BFC7-444553540000}" + blank},
    };
    TempFolder folder;
    StartModuleLog(folder.path());
    for (const auto& c : cases) {
        FakeDevice device(c.type, c.wideDevice);
        device.productName = c.name;
        FakeDirectInput directInput(&device, DI_OK);
        IDirectInput8A* game =
            GameDirectInput(directInput, c.wideInterface ? IID_IDirectInput8W : IID_IDirectInput8A);
        ASSERT_NE(game, nullptr);
        IDirectInputDevice8A* gameDevice = nullptr;
        ASSERT_EQ(game->CreateDevice(c.guid, &gameDevice, nullptr), DI_OK);
        EXPECT_EQ(gameDevice->Release(), 0u);
        EXPECT_EQ(game->Release(), 1u);
    }
    StopModuleLog();
    const std::string log = ReadBytes(folder / L"Vantor.log").value_or("");
    for (const auto& c : cases) EXPECT_NE(log.find(c.line), std::string::npos) << c.line << " in\n" << log;
    for (const char* started :
         {" DirectInput started by the game (ANSI): ", " DirectInput started by the game (Unicode): "})
        EXPECT_NE(log.find(started), std::string::npos) << started << " in\n" << log;
}

TEST_F(ProxiesOverDoubles, OnlyDevicesCreatedWithDiOkAreWrapped) {
    FakeDevice device(KEYBOARD, false);
    const struct {
        HRESULT result;
        IDirectInputDevice8A* created;
    } cases[] = {
        {S_FALSE, &device},
        {DIERR_DEVICENOTREG, nullptr},
        {DI_OK, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.result);
        FakeDirectInput directInput(c.created, c.result);
        IDirectInput8A* game = GameDirectInput(directInput, IID_IDirectInput8A);
        ASSERT_NE(game, nullptr);
        IDirectInputDevice8A* gameDevice = nullptr;
        EXPECT_EQ(game->CreateDevice(GUID_SysKeyboard, &gameDevice, nullptr), c.result);
        EXPECT_EQ(gameDevice, c.created);
    }
    EXPECT_EQ(device.infoRequests, 0);
}

// A game that keeps its key table from buffered records: what it held when the menu showed
// and let go meanwhile comes back released, after the records it saw and before the ones that
// follow; what is still held stays held; what was pressed in the menu stays unseen.
TEST_F(ProxiesOverDoubles, KeysHeldThroughTheMenuComeBackAsTheyAreNow) {
    FakeDevice device(KEYBOARD, false);
    IDirectInputDevice8A* keyboard = GameDevice(device, &c_dfDIKeyboard);
    ASSERT_NE(keyboard, nullptr);
    GameTable table;
    device.Press(DIK_W);
    device.Press(DIK_S);
    device.Press(DIK_A);
    device.Release(DIK_A);
    table.Apply(Read(keyboard, 8));
    ASSERT_TRUE(table.Down(DIK_W));

    SetGameInputLocked(true);
    device.Release(DIK_W);
    const DIDEVICEOBJECTDATA released = device.buffer.back();
    device.Press(DIK_X); // a menu key, say: the game must not see it
    const auto blank = Read(keyboard, 8);
    EXPECT_EQ(blank.size(), 2u);
    table.Apply(blank); // zeros: no key the game knows
    SetGameInputLocked(false);

    device.Press(DIK_D); // after the menu
    const auto after = Read(keyboard, 8);
    EXPECT_EQ(OffsetsAndData(after), (std::vector<Shown>{{DIK_W, 0}, {DIK_D, 0x80}}));
    table.Apply(after);
    EXPECT_FALSE(table.Down(DIK_W));
    EXPECT_TRUE(table.Down(DIK_S));
    EXPECT_FALSE(table.Down(DIK_X));
    // Stamped after the last record the device gave: the release it dropped.
    EXPECT_EQ(after[0].dwTimeStamp, released.dwTimeStamp + 1);
    EXPECT_EQ(after[0].dwSequence, released.dwSequence + 2);
    EXPECT_EQ(after[0].uAppData, static_cast<UINT_PTR>(-1));
    EXPECT_GE(after[1].dwSequence, after[0].dwSequence);
    // Owed once.
    EXPECT_TRUE(Read(keyboard, 8).empty());
    EXPECT_EQ(keyboard->Release(), 0u);
}

// The releases are the oldest records of the buffer: a read with less room takes the rest
// next time, a peek shows them and leaves them, a count counts them, a flush drops them, and
// the device's overflow still shows.
TEST_F(ProxiesOverDoubles, OwedReleasesKeepTheBuffersRules) {
    FakeDevice device(KEYBOARD, false);
    IDirectInputDevice8A* keyboard = GameDevice(device, &c_dfDIKeyboard);
    ASSERT_NE(keyboard, nullptr);
    const auto holdThroughTheMenu = [&](std::initializer_list<DWORD> keys) {
        for (const DWORD key : keys) device.Press(key);
        Read(keyboard, 8);
        SetGameInputLocked(true);
        for (const DWORD key : keys) device.Release(key);
        Read(keyboard, 8);
        SetGameInputLocked(false);
        device.Press(DIK_Q);
        device.Release(DIK_Q);
    };

    holdThroughTheMenu({DIK_W, DIK_S, DIK_D});
    EXPECT_EQ(OffsetsAndData(Read(keyboard, 2, DIGDD_PEEK)), (std::vector<Shown>{{DIK_W, 0}, {DIK_S, 0}}));
    DWORD all = INFINITE;
    EXPECT_EQ(keyboard->GetDeviceData(RECORD, nullptr, &all, DIGDD_PEEK), DI_OK);
    EXPECT_EQ(all, 5u);
    EXPECT_EQ(OffsetsAndData(Read(keyboard, 2)), (std::vector<Shown>{{DIK_W, 0}, {DIK_S, 0}}));
    EXPECT_EQ(OffsetsAndData(Read(keyboard, 2)), (std::vector<Shown>{{DIK_D, 0}, {DIK_Q, 0x80}}));
    EXPECT_EQ(OffsetsAndData(Read(keyboard, 8)), (std::vector<Shown>{{DIK_Q, 0}}));

    holdThroughTheMenu({DIK_W, DIK_S});
    DWORD three = 3;
    EXPECT_EQ(keyboard->GetDeviceData(RECORD, nullptr, &three, 0), DI_OK);
    EXPECT_EQ(three, 3u);
    EXPECT_EQ(OffsetsAndData(Read(keyboard, 8)), (std::vector<Shown>{{DIK_Q, 0}}));

    holdThroughTheMenu({DIK_W});
    device.overflowed = true;
    EXPECT_EQ(OffsetsAndData(Read(keyboard, 8, 0, DI_BUFFEROVERFLOW)),
              (std::vector<Shown>{{DIK_W, 0}, {DIK_Q, 0x80}, {DIK_Q, 0}}));
    EXPECT_EQ(keyboard->Release(), 0u);
}

// A state read is enough for the game to hold a key; a read that fails returns nothing and
// keeps the releases owed; while the device's state cannot be read, nothing is owed yet.
TEST_F(ProxiesOverDoubles, ReleasesWaitForAReadThatWorks) {
    FakeDevice device(KEYBOARD, false);
    IDirectInputDevice8A* keyboard = GameDevice(device, &c_dfDIKeyboard);
    ASSERT_NE(keyboard, nullptr);
    device.Press(DIK_W);
    device.buffer.clear(); // pressed before the game read its buffer
    std::array<BYTE, 256> keys{};
    ASSERT_EQ(keyboard->GetDeviceState(keys.size(), keys.data()), DI_OK);
    ASSERT_EQ(keys[DIK_W], 0x80);

    SetGameInputLocked(true);
    device.Release(DIK_W);
    ASSERT_EQ(keyboard->GetDeviceState(keys.size(), keys.data()), DI_OK);
    SetGameInputLocked(false);
    device.stateFailure = DIERR_INPUTLOST;
    EXPECT_TRUE(Read(keyboard, 8).empty());
    device.stateFailure = DI_OK;
    device.readFailure = DIERR_NOTACQUIRED;
    std::array<DIDEVICEOBJECTDATA, 4> untouched;
    std::memset(untouched.data(), 0xCC, sizeof untouched);
    DWORD count = untouched.size();
    EXPECT_EQ(keyboard->GetDeviceData(RECORD, untouched.data(), &count, 0), DIERR_NOTACQUIRED);
    EXPECT_EQ(count, untouched.size());
    EXPECT_TRUE(AllBytes(untouched.data(), sizeof untouched, 0xCC));
    device.readFailure = DI_OK;
    EXPECT_EQ(OffsetsAndData(Read(keyboard, 8)), (std::vector<Shown>{{DIK_W, 0}}));
    EXPECT_EQ(keyboard->Release(), 0u);
}

// A mouse's buttons come back as keys do. Its axes get no record; the read after the menu
// first takes the real state once, so the motion made while the menu showed does not reach
// the game's next state read.
TEST_F(ProxiesOverDoubles, MouseButtonsComeBackReleasedAndAxesAsTheyAre) {
    FakeDevice device(MOUSE, false);
    IDirectInputDevice8A* mouse = GameDevice(device, &c_dfDIMouse2);
    ASSERT_NE(mouse, nullptr);
    device.Press(DIMOFS_BUTTON0);
    device.Press(DIMOFS_BUTTON7);
    device.Queue({DIMOFS_X, 5, device.time++, device.sequence++, static_cast<UINT_PTR>(-1)});
    Read(mouse, 8);
    SetGameInputLocked(true);
    device.Release(DIMOFS_BUTTON0);
    device.Release(DIMOFS_BUTTON7);
    device.Queue({DIMOFS_X, 9, device.time++, device.sequence++, static_cast<UINT_PTR>(-1)});
    DIMOUSESTATE2 state;
    EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    SetGameInputLocked(false);
    const int stateReads = device.stateReads;
    EXPECT_EQ(OffsetsAndData(Read(mouse, 8)), (std::vector<Shown>{{DIMOFS_BUTTON0, 0}, {DIMOFS_BUTTON7, 0}}));
    EXPECT_EQ(device.stateReads, stateReads + 1);
    EXPECT_EQ(mouse->Release(), 0u);
}

// A game's own data format: the keys at the offsets it chose get their releases; a toggle
// button, whose "down" outlasts the press, does not, nor does a device that cannot tell its
// type, nor one whose format comes from an action map.
TEST_F(ProxiesOverDoubles, OwnFormatsGetReleasesForTheirPushButtonsOnly) {
    DIOBJECTDATAFORMAT objects[] = {
        {&GUID_Key, 0, DIDFT_BUTTON | DIDFT_MAKEINSTANCE(DIK_W), 0},
        {&GUID_Key, 1, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(DIK_S), 0},
        {&GUID_Key, 2, DIDFT_TGLBUTTON | DIDFT_MAKEINSTANCE(DIK_CAPITAL), 0},
        {&GUID_Key, 3, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
    };
    const DIDATAFORMAT format{sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 0, 4, 4, objects};
    const struct {
        const char* name;
        bool readableType;
        bool actionMap;
        std::vector<Shown> owed;
    } cases[] = {
        {"keyboard", true, false, {{0, 0}, {1, 0}}},
        {"type unknown", false, false, {}},
        {"action map", true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice device(KEYBOARD, !c.readableType);
        IDirectInputDevice8A* keyboard = GameDevice(device, &format);
        ASSERT_NE(keyboard, nullptr);
        if (c.actionMap) {
            EXPECT_EQ(keyboard->SetActionMap(nullptr, nullptr, 0), DI_OK);
        }
        for (const DWORD offset : {0, 1, 2, 3}) device.Press(offset);
        Read(keyboard, 8);
        SetGameInputLocked(true);
        for (const DWORD offset : {0, 1, 2, 3}) device.Release(offset);
        Read(keyboard, 8);
        SetGameInputLocked(false);
        EXPECT_EQ(OffsetsAndData(Read(keyboard, 8)), c.owed);
        EXPECT_EQ(keyboard->Release(), 0u);
    }
}

} // namespace

// The hook and the proxies over doubles of the system's objects: the device types Wine has no
// device for, and answers Wine does not give.

#include "base/module_log.h"
#include "input/direct_input8_hook.h"
#include "input/fake_direct_input.h"
#include "input/game_input_lock.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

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
};

bool AllBytes(const void* data, size_t size, BYTE value) {
    const auto* bytes = static_cast<const BYTE*>(data);
    return std::all_of(bytes, bytes + size, [value](BYTE b) { return b == value; });
}

// Only keyboards and mice are blanked: a zero axis of a wheel, pedal or stick is full lock,
// not "no input", and a zero hat is "north pressed".
TEST_F(ProxiesOverDoubles, OnlyKeyboardsAndMiceReadBlankWhileLocked) {
    constexpr DWORD JOYSTICK = DI8DEVTYPE_JOYSTICK | (DI8DEVTYPEJOYSTICK_STANDARD << 8);
    constexpr DWORD GAMEPAD = DI8DEVTYPE_GAMEPAD | (DI8DEVTYPEGAMEPAD_STANDARD << 8);
    constexpr DWORD KEYBOARD = DI8DEVTYPE_KEYBOARD | (DI8DEVTYPEKEYBOARD_PCENH << 8);
    constexpr DWORD MOUSE = DI8DEVTYPE_MOUSE | (DI8DEVTYPEMOUSE_TRADITIONAL << 8);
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
            std::array<BYTE, 40> state;
            state.fill(0xCC);
            EXPECT_EQ(gameDevice->GetDeviceState(state.size(), state.data()), DI_OK);
            EXPECT_TRUE(AllBytes(state.data(), state.size(), real ? 0x5A : 0x00)) << locked;

            std::array<DIDEVICEOBJECTDATA, 8> records;
            records.fill({0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
            DWORD count = records.size();
            EXPECT_EQ(gameDevice->GetDeviceData(sizeof records[0], records.data(), &count, 0), DI_OK);
            ASSERT_EQ(count, 3u);
            EXPECT_EQ(records[2].dwTimeStamp, real ? 1002u : 0u) << locked;
            EXPECT_EQ(AllBytes(records.data(), count * sizeof records[0], 0), !real) << locked;
            EXPECT_EQ(records[3].dwOfs, 0xCCu); // behind the records returned nothing changes
        }
        // Only the blanked reads empty the device's buffer, once for each read.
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
    FakeDevice device(DI8DEVTYPE_KEYBOARD, false);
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
    FakeDevice device(DI8DEVTYPE_KEYBOARD, false);
    FakeDirectInput directInput(&device, DI_OK);
    IDirectInput8A* game = GameDirectInput(directInput, IID_IDirectInput8A);
    ASSERT_NE(game, nullptr);
    IDirectInputDevice8A* gameDevice = nullptr;
    ASSERT_EQ(game->CreateDevice(GUID_SysKeyboard, &gameDevice, nullptr), DI_OK);
    SetGameInputLocked(true);
    DIDEVICEOBJECTDATA records[4];
    EXPECT_EQ(gameDevice->GetDeviceData(sizeof records[0], records, nullptr, 0), E_POINTER);
    EXPECT_EQ(gameDevice->GetDeviceState(256, nullptr), E_POINTER);
    // A flush returns nothing to zero.
    DWORD all = INFINITE;
    EXPECT_EQ(gameDevice->GetDeviceData(sizeof records[0], nullptr, &all, 0), DI_OK);
    EXPECT_EQ(gameDevice->Release(), 0u);
}

// A failed read returns nothing: the count may still be the caller's capacity, and the
// caller's buffer is left alone.
TEST_F(ProxiesOverDoubles, FailedReadWhileLockedLeavesTheBuffer) {
    FakeDevice device(DI8DEVTYPE_KEYBOARD, false);
    device.readFailure = DIERR_NOTACQUIRED;
    FakeDirectInput directInput(&device, DI_OK);
    IDirectInput8A* game = GameDirectInput(directInput, IID_IDirectInput8A);
    ASSERT_NE(game, nullptr);
    IDirectInputDevice8A* gameDevice = nullptr;
    ASSERT_EQ(game->CreateDevice(GUID_SysKeyboard, &gameDevice, nullptr), DI_OK);
    SetGameInputLocked(true);
    for (const DWORD flags : {DWORD{0}, DWORD{DIGDD_PEEK}}) {
        SCOPED_TRACE(flags);
        std::array<DIDEVICEOBJECTDATA, 4> records;
        std::memset(records.data(), 0xCC, sizeof records);
        DWORD count = records.size();
        EXPECT_EQ(gameDevice->GetDeviceData(sizeof records[0], records.data(), &count, flags),
                  DIERR_NOTACQUIRED);
        EXPECT_EQ(count, records.size());
        EXPECT_TRUE(AllBytes(records.data(), sizeof records, 0xCC));
    }
    EXPECT_EQ(gameDevice->Release(), 0u);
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
    FakeDevice device(DI8DEVTYPE_KEYBOARD, false);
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

} // namespace

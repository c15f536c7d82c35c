// The hooked DirectInput8Create on Wine's real dinput8, with real key presses and mouse
// buttons from the X display (xdotool) in a test window.

#include "hooking/hook_engine.h"
#include "input/direct_input8_hook.h"
#include "input/game_input_lock.h"
#include "input/x_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// The handle is only compared with others, so the lookup leaves the module's reference count alone
// and nothing has to be freed. An address outside every loaded module gives null.
HMODULE ModuleOf(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &module);
    return module;
}

// Where the object's methods are: a proxy's in this executable, the real object's in dinput8.
HMODULE MethodsModule(void* object) { return ModuleOf(*static_cast<void**>(object)); }

// An empty range passes too, so a check that records were blanked needs their number asserted
// separately.
bool IsZero(const void* data, size_t size) {
    const auto* bytes = static_cast<const BYTE*>(data);
    return std::all_of(bytes, bytes + size, [](BYTE b) { return b == 0; });
}

// The buffered records a read returns; each slot is filled with 0xCC before.
std::vector<DIDEVICEOBJECTDATA> Read(IDirectInputDevice8A* device, DWORD capacity, DWORD flags) {
    // The filler is not zero, so a record that reads as all zeros was written by the call and not
    // just left untouched.
    std::vector<DIDEVICEOBJECTDATA> records(capacity, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
    DWORD count = capacity;
    const HRESULT result = device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records.data(), &count, flags);
    EXPECT_TRUE(SUCCEEDED(result)) << std::hex << result;
    // The count goes in as the capacity and comes back as the number of records. A failed read
    // gives an empty vector, so filler is never taken for input.
    records.resize(SUCCEEDED(result) ? count : 0);
    return records;
}

std::array<BYTE, 256> Keys(IDirectInputDevice8A* keyboard) {
    std::array<BYTE, 256> keys;
    // 0xCC is neither 0 nor 0x80, so a key the call did not write matches neither "up" nor "down".
    keys.fill(0xCC);
    EXPECT_EQ(keyboard->GetDeviceState(keys.size(), keys.data()), DI_OK);
    return keys;
}

// The structure has to match the c_dfDIMouse format given to the device, because GetDeviceState
// checks the size against the format.
DIMOUSESTATE MouseState(IDirectInputDevice8A* mouse) {
    DIMOUSESTATE state;
    std::memset(&state, 0xCC, sizeof state);
    EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    return state;
}

// Attaches the hook before each test and detaches it afterwards. If attaching fails, the test body
// is skipped, but TearDown still runs.
class HookedDirectInput : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(ChangeHook(AttachDirectInput8Hook), NO_ERROR); }
    void TearDown() override {
        // The lock is not part of the fixture object, so a test that stops at a failed ASSERT
        // while locked would otherwise leave it on for the next one.
        SetGameInputLocked(false);
        EXPECT_EQ(ChangeHook(DetachDirectInput8Hook), NO_ERROR);
    }

    // Attaching and detaching take the same steps: open a transaction, enlist the calling thread,
    // make the change, commit. The result is the commit's code; what the change itself returns is
    // not used.
    static LONG ChangeHook(bool (*change)()) {
        BeginHookTransaction();
        EnlistThread(GetCurrentThread());
        change();
        return CommitHookTransaction();
    }

    // The object as the game gets it, through the system's DirectInput8Create.
    static IDirectInput8A* GameDirectInput() {
        IDirectInput8A* directInput = nullptr;
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. Callers check the pointer for null instead.
        EXPECT_EQ(DirectInput8Create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8A,
                                     reinterpret_cast<void**>(&directInput), nullptr),
                  DI_OK);
        return directInput;
    }

    // A device set up as games do: buffered, acquired for the window in the foreground.
    static IDirectInputDevice8A* GameDevice(IDirectInput8A* directInput, REFGUID guid,
                                            const DIDATAFORMAT& format, HWND window) {
        IDirectInputDevice8A* device = nullptr;
        EXPECT_EQ(directInput->CreateDevice(guid, &device, nullptr), DI_OK);
        if (device == nullptr) return nullptr;
        // Format, cooperative level and buffer size all come before Acquire, because DirectInput
        // refuses to change them on an acquired device.
        EXPECT_EQ(device->SetDataFormat(&format), DI_OK);
        EXPECT_EQ(device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        DIPROPDWORD bufferSize = {};
        bufferSize.diph.dwSize = sizeof bufferSize;
        bufferSize.diph.dwHeaderSize = sizeof bufferSize.diph;
        bufferSize.diph.dwHow = DIPH_DEVICE;
        // The default buffer size is 0, with which GetDeviceData has no records to give. 32 leaves
        // room for everything a test sends between two reads.
        bufferSize.dwData = 32;
        EXPECT_EQ(device->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph), DI_OK);
        EXPECT_TRUE(SUCCEEDED(device->Acquire()));
        return device;
    }
};

TEST_F(HookedDirectInput, CreationHandsOutProxiesOfVersion8) {
    const HMODULE self = GetModuleHandleW(nullptr);
    // The system refuses the older version that the proxy asks for as 8.0.
    void* refused = nullptr;
    EXPECT_TRUE(FAILED(realDirectInput8Create(self, 0x0700, IID_IDirectInput8A, &refused, nullptr)));

    for (const DWORD version : {0x0700u, 0x0800u}) {
        for (const IID* interfaceId : {&IID_IDirectInput8A, &IID_IDirectInput8W}) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << version << (interfaceId == &IID_IDirectInput8W ? " W" : " A"));
            IUnknown* object = nullptr;
            ASSERT_EQ(
                DirectInput8Create(self, version, *interfaceId, reinterpret_cast<void**>(&object), nullptr),
                DI_OK);
            ASSERT_NE(object, nullptr);
            // The hook is linked into this executable, so a method table found here belongs to a
            // proxy.
            EXPECT_EQ(MethodsModule(object), self);
            // The game's release leaves the creation's extra reference.
            EXPECT_EQ(object->Release(), 1u);
        }
    }
}

TEST_F(HookedDirectInput, FailuresReachTheGameAsTheSystemGivesThem) {
    const HMODULE self = GetModuleHandleW(nullptr);
    // Each pointer starts as its own address, so the two differ. They can only be equal afterwards
    // if the calls wrote the same value to both.
    void* real = &real;
    void* hooked = &hooked;
    const HRESULT realResult = realDirectInput8Create(self, 0x0800, IID_IDirectInputDevice8A, &real, nullptr);
    EXPECT_TRUE(FAILED(realResult));
    EXPECT_EQ(DirectInput8Create(self, 0x0800, IID_IDirectInputDevice8A, &hooked, nullptr), realResult);
    EXPECT_EQ(hooked, real);
    EXPECT_EQ(DirectInput8Create(self, 0x0800, IID_IDirectInput8A, nullptr, nullptr),
              realDirectInput8Create(self, 0x0800, IID_IDirectInput8A, nullptr, nullptr));

    IDirectInput8A* directInput = GameDirectInput();
    ASSERT_NE(directInput, nullptr);
    // Starts as a non-null value, so the null below shows that the failed call cleared it.
    IDirectInputDevice8A* device = reinterpret_cast<IDirectInputDevice8A*>(&device);
    EXPECT_TRUE(FAILED(directInput->CreateDevice(GUID_Joystick, &device, nullptr)));
    EXPECT_EQ(device, nullptr);
}

TEST_F(HookedDirectInput, KeyboardReadsBlankWhileLocked) {
    TestWindow window;
    IDirectInput8A* directInput = GameDirectInput();
    ASSERT_NE(directInput, nullptr);
    IDirectInputDevice8A* keyboard =
        GameDevice(directInput, GUID_SysKeyboard, c_dfDIKeyboard, window.handle());
    ASSERT_NE(keyboard, nullptr);

    // The key stays down until near the end of the test, so every blank state read in between
    // hides a key that is really held.
    ASSERT_TRUE(XdotoolOnWindow(window, "keydown a"));
    ASSERT_TRUE(PumpUntil([&] { return Keys(keyboard)[DIK_A] == 0x80; }));
    // Takes the press out of the buffer, so the counts below start from zero.
    const auto pressed = Read(keyboard, 8, 0);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].dwOfs, DWORD{DIK_A});
    EXPECT_EQ(pressed[0].dwData & 0x80, 0x80u);

    SetGameInputLocked(true);
    const auto keys = Keys(keyboard);
    EXPECT_TRUE(IsZero(keys.data(), keys.size()));

    // Five records arrive while locked: a peek counts them, shows zeros and keeps them.
    ASSERT_TRUE(XdotoolOnWindow(window, "keydown b keyup b keydown c keyup c keydown d"));
    // Waits with peeks only: a state read while locked would empty the buffer being counted. Two
    // records each for b and c and one for d make five, and a capacity of 8 would show any extra.
    ASSERT_TRUE(PumpUntil([&] { return Read(keyboard, 8, DIGDD_PEEK).size() == 5; }));
    const auto peeked = Read(keyboard, 8, DIGDD_PEEK);
    EXPECT_TRUE(IsZero(peeked.data(), peeked.size() * sizeof peeked[0]));
    SetGameInputLocked(false);
    const auto kept = Read(keyboard, 8, DIGDD_PEEK);
    ASSERT_EQ(kept.size(), 5u);
    const DWORD order[] = {DIK_B, DIK_B, DIK_C, DIK_C, DIK_D};
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].dwOfs, order[i]) << i;
        // Presses and releases alternate: index 3 is the release of c (0), index 4 the press of d
        // (0x80), which stays down for now.
        EXPECT_EQ(kept[i].dwData & 0x80, i % 2 ? 0u : 0x80u) << i;
    }

    // A locked read returns as many zero records as fitted and takes all the others too.
    SetGameInputLocked(true);
    // Only two of the five records fit; the other three must be gone as well once unlocked.
    const auto two = Read(keyboard, 2, 0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(IsZero(two.data(), two.size() * sizeof two[0]));
    SetGameInputLocked(false);
    EXPECT_TRUE(Read(keyboard, 8, DIGDD_PEEK).empty());

    // A locked state read empties the buffer as well.
    SetGameInputLocked(true);
    ASSERT_TRUE(XdotoolOnWindow(window, "keyup d"));
    ASSERT_TRUE(PumpUntil([&] { return Read(keyboard, 8, DIGDD_PEEK).size() == 1; }));
    const auto lockedKeys = Keys(keyboard);
    EXPECT_TRUE(IsZero(lockedKeys.data(), lockedKeys.size()));
    SetGameInputLocked(false);
    EXPECT_TRUE(Read(keyboard, 8, DIGDD_PEEK).empty());

    // A flush while locked (no buffer) has nothing to blank.
    SetGameInputLocked(true);
    ASSERT_TRUE(XdotoolOnWindow(window, "keydown e keyup e"));
    ASSERT_TRUE(PumpUntil([&] { return Read(keyboard, 8, DIGDD_PEEK).size() == 2; }));
    // INFINITE with a null buffer asks DirectInput to discard everything, and the count returns
    // how many went: the press and release of e.
    DWORD all = INFINITE;
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &all, 0), DI_OK);
    EXPECT_EQ(all, 2u);
    SetGameInputLocked(false);
    EXPECT_TRUE(Read(keyboard, 8, DIGDD_PEEK).empty());

    // Unlocked, the key still held shows again.
    EXPECT_EQ(Keys(keyboard)[DIK_A], 0x80);
    ASSERT_TRUE(XdotoolOnWindow(window, "keyup a"));
    EXPECT_TRUE(PumpUntil([&] { return Keys(keyboard)[DIK_A] == 0; }));

    // The proxy hands out the real device, which keeps the references the game does not hold.
    IDirectInputDevice8A* real = nullptr;
    ASSERT_EQ(keyboard->QueryInterface(IID_IDirectInputDevice8A, reinterpret_cast<void**>(&real)), DI_OK);
    EXPECT_NE(real, keyboard);
    EXPECT_NE(MethodsModule(real), GetModuleHandleW(nullptr));
    // The counts are the real device's: one from creation and one from QueryInterface make 2, so
    // AddRef gives 3. Two releases leave 1, held by `real`.
    EXPECT_EQ(keyboard->AddRef(), 3u);
    EXPECT_EQ(keyboard->Release(), 2u);
    EXPECT_EQ(keyboard->Release(), 1u); // the game's last release: the proxy goes
    EXPECT_EQ(real->Release(), 0u);
    EXPECT_EQ(directInput->Release(), 1u);
}

TEST_F(HookedDirectInput, MouseReadsBlankWhileLocked) {
    TestWindow window;
    IDirectInput8A* directInput = GameDirectInput();
    ASSERT_NE(directInput, nullptr);
    IDirectInputDevice8A* mouse = GameDevice(directInput, GUID_SysMouse, c_dfDIMouse, window.handle());
    ASSERT_NE(mouse, nullptr);

    ASSERT_TRUE(XdotoolOnWindow(window, "mousedown 1"));
    ASSERT_TRUE(PumpUntil([&] { return MouseState(mouse).rgbButtons[0] == 0x80; }));
    // Empties the buffer before locking. The number is left open, as pointer movement may have
    // added records.
    EXPECT_FALSE(Read(mouse, 32, 0).empty());

    SetGameInputLocked(true);
    ASSERT_TRUE(XdotoolOnWindow(window, "mousemove_relative 7 5 mouseup 1 mousedown 1"));
    // Each axis has its own record, so the move gives two and the button's release and press two
    // more.
    ASSERT_TRUE(PumpUntil([&] { return Read(mouse, 32, DIGDD_PEEK).size() >= 4; }));
    const DIMOUSESTATE state = MouseState(mouse);
    EXPECT_TRUE(IsZero(&state, sizeof state));
    // The locked state read just above already emptied the buffer, so this may return nothing,
    // which passes. Any record that arrived since must be blank.
    const auto records = Read(mouse, 32, 0);
    EXPECT_TRUE(IsZero(records.data(), records.size() * sizeof records[0]));

    SetGameInputLocked(false);
    EXPECT_TRUE(Read(mouse, 32, DIGDD_PEEK).empty());
    // The last button event sent while locked was a press, so the real state shows it down.
    EXPECT_EQ(MouseState(mouse).rgbButtons[0], 0x80);
    ASSERT_TRUE(XdotoolOnWindow(window, "mouseup 1"));
    EXPECT_TRUE(PumpUntil([&] { return MouseState(mouse).rgbButtons[0] == 0; }));

    // No second reference was taken here, unlike in the keyboard test, so the game's release is
    // the last.
    EXPECT_EQ(mouse->Release(), 0u);
    EXPECT_EQ(directInput->Release(), 1u);
}

} // namespace

// The hooked DirectInput8Create on Wine's real dinput8, with real key presses and mouse
// buttons from the X display (xdotool) in a test window.

#include "hooking/hook_engine.h"
#include "input/counting_adapter.h"
#include "input/direct_input8_hook.h"
#include "input/game_input_lock.h"
#include "input/x_input.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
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

// The keys a read's records show released, in order.
std::vector<DWORD> Released(const std::vector<DIDEVICEOBJECTDATA>& records) {
    std::vector<DWORD> released;
    for (const auto& record : records) {
        EXPECT_EQ(record.dwData & 0x80, 0u) << "key " << record.dwOfs << " pressed";
        if (!(record.dwData & 0x80)) released.push_back(record.dwOfs);
    }
    return released;
}

// The table of a game that knows its buttons only from the buffered records it reads.
class BufferedTable {
  public:
    std::vector<DIDEVICEOBJECTDATA> Read(IDirectInputDevice8A* device) {
        auto records = ::Read(device, 32, 0);
        for (const auto& record : records) {
            down_[record.dwOfs] = (record.dwData & 0x80) != 0;
            last_ = record;
        }
        return records;
    }
    bool Down(DWORD offset) const { return down_.count(offset) && down_.at(offset); }
    const DIDEVICEOBJECTDATA& Last() const { return last_; }

  private:
    std::map<DWORD, bool> down_;
    DIDEVICEOBJECTDATA last_{};
};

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
                                            const DIDATAFORMAT& format, HWND window,
                                            DWORD access = DISCL_NONEXCLUSIVE) {
        IDirectInputDevice8A* device = nullptr;
        EXPECT_EQ(directInput->CreateDevice(guid, &device, nullptr), DI_OK);
        if (device == nullptr) return nullptr;
        EXPECT_EQ(device->SetDataFormat(&format), DI_OK);
        EXPECT_EQ(device->SetCooperativeLevel(window, access | DISCL_FOREGROUND), DI_OK);
        DIPROPDWORD bufferSize = {};
        bufferSize.diph.dwSize = sizeof bufferSize;
        bufferSize.diph.dwHeaderSize = sizeof bufferSize.diph;
        bufferSize.diph.dwHow = DIPH_DEVICE;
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

    ASSERT_TRUE(XdotoolOnWindow(window, "keydown a"));
    ASSERT_TRUE(PumpUntil([&] { return Keys(keyboard)[DIK_A] == 0x80; }));
    const auto pressed = Read(keyboard, 8, 0);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].dwOfs, DWORD{DIK_A});
    EXPECT_EQ(pressed[0].dwData & 0x80, 0x80u);

    SetGameInputLocked(true);
    const auto keys = Keys(keyboard);
    EXPECT_TRUE(IsZero(keys.data(), keys.size()));

    // Five records arrive while locked: a peek counts them, shows zeros and keeps them.
    ASSERT_TRUE(XdotoolOnWindow(window, "keydown b keyup b keydown c keyup c keydown d"));
    ASSERT_TRUE(PumpUntil([&] { return Read(keyboard, 8, DIGDD_PEEK).size() == 5; }));
    const auto peeked = Read(keyboard, 8, DIGDD_PEEK);
    EXPECT_TRUE(IsZero(peeked.data(), peeked.size() * sizeof peeked[0]));
    SetGameInputLocked(false);
    const auto kept = Read(keyboard, 8, DIGDD_PEEK);
    ASSERT_EQ(kept.size(), 5u);
    const DWORD order[] = {DIK_B, DIK_B, DIK_C, DIK_C, DIK_D};
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].dwOfs, order[i]) << i;
        EXPECT_EQ(kept[i].dwData & 0x80, i % 2 ? 0u : 0x80u) << i;
    }

    // A locked read returns as many zero records as fitted and takes all the others too. The
    // game peeked at B, C and D going down and read none of it: hidden again, the menu owes it
    // the releases of B and C (D is still held), before anything else, in the order of their
    // offsets.
    SetGameInputLocked(true);
    const auto two = Read(keyboard, 2, 0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(IsZero(two.data(), two.size() * sizeof two[0]));
    SetGameInputLocked(false);
    EXPECT_EQ(Released(Read(keyboard, 8, DIGDD_PEEK)), (std::vector<DWORD>{DIK_C, DIK_B}));
    EXPECT_EQ(Released(Read(keyboard, 8, 0)), (std::vector<DWORD>{DIK_C, DIK_B}));
    EXPECT_TRUE(Read(keyboard, 8, DIGDD_PEEK).empty());

    // A locked state read empties the buffer as well: D's release is the menu's to give.
    SetGameInputLocked(true);
    ASSERT_TRUE(XdotoolOnWindow(window, "keyup d"));
    ASSERT_TRUE(PumpUntil([&] { return Read(keyboard, 8, DIGDD_PEEK).size() == 1; }));
    const auto lockedKeys = Keys(keyboard);
    EXPECT_TRUE(IsZero(lockedKeys.data(), lockedKeys.size()));
    SetGameInputLocked(false);
    EXPECT_EQ(Released(Read(keyboard, 8, 0)), std::vector<DWORD>{DIK_D});

    // A flush while locked (no buffer) has nothing to blank, and nothing is owed for keys the
    // game never saw.
    SetGameInputLocked(true);
    ASSERT_TRUE(XdotoolOnWindow(window, "keydown e keyup e"));
    ASSERT_TRUE(PumpUntil([&] { return Read(keyboard, 8, DIGDD_PEEK).size() == 2; }));
    DWORD all = INFINITE;
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &all, 0), DI_OK);
    EXPECT_EQ(all, 2u);
    SetGameInputLocked(false);
    EXPECT_TRUE(Read(keyboard, 8, DIGDD_PEEK).empty());

    // Unlocked, the key still held shows again.
    EXPECT_EQ(Keys(keyboard)[DIK_A], 0x80);
    ASSERT_TRUE(XdotoolOnWindow(window, "keyup a"));
    EXPECT_TRUE(PumpUntil([&] { return Keys(keyboard)[DIK_A] == 0; }));

    // The proxy hands out itself for its own interface and its IUnknown, and a proxy of its
    // own for the other character set's: every way to the device is blanked.
    for (const IID* interfaceId : {&IID_IDirectInputDevice8A, &IID_IUnknown}) {
        void* same = nullptr;
        ASSERT_EQ(keyboard->QueryInterface(*interfaceId, &same), DI_OK);
        EXPECT_EQ(same, keyboard);
        EXPECT_EQ(static_cast<IUnknown*>(same)->Release(), 1u);
    }
    IDirectInputDevice8W* wide = nullptr;
    ASSERT_EQ(keyboard->QueryInterface(IID_IDirectInputDevice8W, reinterpret_cast<void**>(&wide)), DI_OK);
    EXPECT_NE(static_cast<void*>(wide), keyboard);
    EXPECT_EQ(MethodsModule(wide), GetModuleHandleW(nullptr));
    // The release of A is still in the buffer: only the state was read.
    all = INFINITE;
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &all, 0), DI_OK);
    SetGameInputLocked(true);
    ASSERT_TRUE(XdotoolOnWindow(window, "keydown f"));
    std::array<BYTE, 256> wideKeys{};
    ASSERT_TRUE(PumpUntil([&] { return Read(keyboard, 8, DIGDD_PEEK).size() == 1; }));
    EXPECT_EQ(wide->GetDeviceState(wideKeys.size(), wideKeys.data()), DI_OK);
    EXPECT_TRUE(IsZero(wideKeys.data(), wideKeys.size()));
    SetGameInputLocked(false);
    ASSERT_TRUE(XdotoolOnWindow(window, "keyup f"));
    EXPECT_EQ(wide->Release(), 1u);

    EXPECT_EQ(keyboard->AddRef(), 2u);
    EXPECT_EQ(keyboard->Release(), 1u);
    EXPECT_EQ(keyboard->Release(), 0u);
    EXPECT_EQ(directInput->Release(), 1u);
}

// A game that keeps its key table from buffered records only: a key held when the menu shows
// and let go in it comes back released once the menu hides, stamped after the records the
// game saw; a key still held stays held, and its release later is the device's own.
TEST_F(HookedDirectInput, KeysHeldThroughTheMenuComeBackAsTheyAre) {
    TestWindow window;
    IDirectInput8A* directInput = GameDirectInput();
    ASSERT_NE(directInput, nullptr);
    IDirectInputDevice8A* keyboard =
        GameDevice(directInput, GUID_SysKeyboard, c_dfDIKeyboard, window.handle());
    ASSERT_NE(keyboard, nullptr);
    BufferedTable table;

    ASSERT_TRUE(XdotoolOnWindow(window, "keydown w keydown s"));
    ASSERT_TRUE(PumpUntil([&] { return table.Read(keyboard), table.Down(DIK_W) && table.Down(DIK_S); }));
    const DIDEVICEOBJECTDATA lastSeen = table.Last();

    SetGameInputLocked(true);
    ASSERT_TRUE(XdotoolOnWindow(window, "keyup w key x"));
    ASSERT_TRUE(PumpUntil([&] { return Read(keyboard, 8, DIGDD_PEEK).size() == 3; }));
    table.Read(keyboard);
    SetGameInputLocked(false);

    const auto after = table.Read(keyboard);
    ASSERT_EQ(Released(after), std::vector<DWORD>{DIK_W});
    EXPECT_EQ(after.size(), 1u);
    EXPECT_FALSE(table.Down(DIK_W));
    EXPECT_TRUE(table.Down(DIK_S));
    EXPECT_FALSE(table.Down(DIK_X));
    EXPECT_GE(static_cast<int32_t>(after[0].dwTimeStamp - lastSeen.dwTimeStamp), 0);
    EXPECT_TRUE(DISEQUENCE_COMPARE(after[0].dwSequence, >, lastSeen.dwSequence));

    ASSERT_TRUE(XdotoolOnWindow(window, "keyup s"));
    ASSERT_TRUE(PumpUntil([&] { return table.Read(keyboard), !table.Down(DIK_S); }));
    EXPECT_TRUE(DISEQUENCE_COMPARE(table.Last().dwSequence, >=, after[0].dwSequence));
    EXPECT_EQ(keyboard->Release(), 0u);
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

// A mouse button held when the menu shows and let go in it comes back released. The motion
// made while the menu showed reaches the game neither as records nor in its next state read,
// although the game read only records meanwhile (the device adds the motion up for the state).
TEST_F(HookedDirectInput, MouseAfterTheMenuHasItsButtonUpAndNoPhantomMotion) {
    TestWindow window;
    IDirectInput8A* directInput = GameDirectInput();
    ASSERT_NE(directInput, nullptr);
    IDirectInputDevice8A* mouse = GameDevice(directInput, GUID_SysMouse, c_dfDIMouse, window.handle());
    ASSERT_NE(mouse, nullptr);
    BufferedTable table;

    ASSERT_TRUE(XdotoolOnWindow(window, "mousedown 1"));
    ASSERT_TRUE(PumpUntil([&] { return table.Read(mouse), table.Down(DIMOFS_BUTTON0); }));
    MouseState(mouse); // the motion a state shows counts from here

    SetGameInputLocked(true);
    const int buttonUps = WindowLeftButtonUps();
    ASSERT_TRUE(XdotoolOnWindow(window, "mousemove_relative 7 5 mouseup 1"));
    // DirectInput usually has the release before the window does.
    ASSERT_TRUE(PumpUntil([&] { return WindowLeftButtonUps() > buttonUps; }));
    table.Read(mouse);
    SetGameInputLocked(false);

    // The release owed for the button comes first. DirectInput may take the button's release
    // only after the window has it (under load its hook can answer late), and then after the
    // menu's last read: the device's own record follows, an extra release.
    const auto after = table.Read(mouse);
    const std::vector<DWORD> released = Released(after);
    ASSERT_FALSE(released.empty());
    EXPECT_LE(released.size(), 2u);
    EXPECT_EQ(released, std::vector<DWORD>(released.size(), DIMOFS_BUTTON0));
    EXPECT_GE(static_cast<int32_t>(after.back().dwTimeStamp - after.front().dwTimeStamp), 0);
    EXPECT_FALSE(table.Down(DIMOFS_BUTTON0));
    const DIMOUSESTATE state = MouseState(mouse);
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.rgbButtons[0], 0);

    EXPECT_EQ(mouse->Release(), 0u);
    EXPECT_EQ(directInput->Release(), 1u);
}

// The menu's keys with real key presses, read as a game reads its keyboard: a game that takes it
// exclusively gets no key messages (under Wine), and its reads drive the menu; with a shared one
// both the window's messages and the reads show each press, which acts once.
TEST_F(HookedDirectInput, MenuKeysActOnceHoweverTheGameHoldsTheKeyboard) {
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        TempFolder folder;
        ActiveCountingAdapter adapter((folder / L"GamePositions.txt").wstring());
        TestWindow window;
        IDirectInput8A* directInput = GameDirectInput();
        ASSERT_NE(directInput, nullptr);
        IDirectInputDevice8A* keyboard =
            GameDevice(directInput, GUID_SysKeyboard, c_dfDIKeyboard, window.handle(),
                       exclusive ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE);
        ASSERT_NE(keyboard, nullptr);
        // The game reads its keyboard until the presses' records (blank or not) have come, and
        // the window has had the last key's release too, when it gets key messages.
        size_t records = 0;
        const auto play = [&](const std::string& keys, size_t count) {
            const int releases = WindowKeyUps('A');
            ASSERT_TRUE(XdotoolOnWindow(window, keys + " key a"));
            ASSERT_TRUE(PumpUntil([&] {
                DIDEVICEOBJECTDATA data[32];
                DWORD read = 32;
                const HRESULT result = keyboard->GetDeviceData(sizeof data[0], data, &read, 0);
                if (FAILED(result)) keyboard->Acquire();
                if (SUCCEEDED(result)) records += read;
                return records >= count + 2 && (exclusive || WindowKeyUps('A') > releases);
            }));
            records = 0;
        };
        play("key F1 key F8 key F7", 6);
        EXPECT_TRUE(adapter->menuEnabled);
        EXPECT_EQ(adapter->currentIndex, 1);
        EXPECT_EQ(adapter->teleports, 1);
        // The keypad with Num Lock off, as the display has it: NUM 6, 4, 6.
        play("key KP_Right key KP_Left key KP_Right key F1", 8);
        EXPECT_FALSE(adapter->menuEnabled);
        EXPECT_EQ(adapter->currentIndex, 2);
        EXPECT_EQ(keyboard->Release(), 0u);
        EXPECT_EQ(directInput->Release(), 1u);
    }
}

// The object hands out itself when asked for itself, and the devices that DirectInput hands a
// semantic enumeration's callback are proxies too; one the game does not keep goes.
TEST_F(HookedDirectInput, EveryWayToADeviceGivesAProxy) {
    IDirectInput8A* directInput = GameDirectInput();
    ASSERT_NE(directInput, nullptr);
    for (const IID* interfaceId : {&IID_IDirectInput8A, &IID_IUnknown}) {
        void* same = nullptr;
        ASSERT_EQ(directInput->QueryInterface(*interfaceId, &same), DI_OK);
        EXPECT_EQ(same, directInput);
        static_cast<IUnknown*>(same)->Release();
    }
    IDirectInput8W* wide = nullptr;
    ASSERT_EQ(directInput->QueryInterface(IID_IDirectInput8W, reinterpret_cast<void**>(&wide)), DI_OK);
    EXPECT_EQ(MethodsModule(wide), GetModuleHandleW(nullptr));
    IDirectInputDevice8W* wideKeyboard = nullptr;
    ASSERT_EQ(wide->CreateDevice(GUID_SysKeyboard, &wideKeyboard, nullptr), DI_OK);
    EXPECT_EQ(MethodsModule(wideKeyboard), GetModuleHandleW(nullptr));
    wideKeyboard->Release();
    wide->Release();

    DIACTIONA actions[2] = {};
    actions[0].dwSemantic = DIKEYBOARD_F1;
    actions[0].lptszActionName = "Menu";
    actions[1].dwSemantic = DIMOUSE_BUTTON0;
    actions[1].lptszActionName = "Fire";
    DIACTIONFORMATA format = {};
    format.dwSize = sizeof format;
    format.dwActionSize = sizeof(DIACTIONA);
    format.dwDataSize = 2 * sizeof(DWORD);
    format.dwNumActions = 2;
    format.rgoAction = actions;
    format.guidActionMap = {0x5a1e5a1e, 0x35, 0x35, {1, 2, 3, 4, 5, 6, 7, 8}};
    format.dwGenre = DIVIRTUAL_FLYING_HELICOPTER;
    format.dwBufferSize = 16;
    std::strcpy(format.tszActionMap, "Vantor test");
    struct Enumeration {
        int devices = 0;
        int proxies = 0;
        IDirectInputDevice8A* kept = nullptr;
    } enumeration;
    const LPDIENUMDEVICESBYSEMANTICSCBA callback = [](LPCDIDEVICEINSTANCEA, LPDIRECTINPUTDEVICE8A device,
                                                      DWORD, DWORD, LPVOID context) WINAPI -> BOOL {
        auto& e = *static_cast<Enumeration*>(context);
        ++e.devices;
        if (MethodsModule(device) == GetModuleHandleW(nullptr)) ++e.proxies;
        if (e.kept == nullptr) {
            device->AddRef();
            e.kept = device;
        }
        return DIENUM_CONTINUE;
    };
    ASSERT_EQ(directInput->EnumDevicesBySemantics(nullptr, &format, callback, &enumeration, 0), DI_OK);
    ASSERT_GT(enumeration.devices, 0);
    EXPECT_EQ(enumeration.proxies, enumeration.devices);
    ASSERT_NE(enumeration.kept, nullptr);
    IDirectInputDevice8A* same = nullptr;
    ASSERT_EQ(enumeration.kept->QueryInterface(IID_IDirectInputDevice8A, reinterpret_cast<void**>(&same)),
              DI_OK);
    EXPECT_EQ(same, enumeration.kept);
    same->Release();
    EXPECT_EQ(enumeration.kept->Release(), 0u);
    EXPECT_EQ(directInput->Release(), 1u);
}

} // namespace

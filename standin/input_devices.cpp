/*
 * Opens the keyboard and mouse through DirectInput, reads them once per Poll and reports what came
 * back. Construction makes the interface first, then the devices; one that fails stays null and is
 * passed over later. PollDevice makes the calls listed in order_. Successful buffered reads go
 * through Hold into held_, which lasts across frames, while delivered_ is rebuilt by each Poll. A
 * device that lost its acquisition is acquired again at the end of its poll, for the next frame's
 * reads.
 */
#include "input_devices.h"

#include "event_output.h"
#include "object_origin.h"

#include <algorithm>

namespace {

// Sizes both the device's buffer and the array of one read, so a single read can empty a full
// buffer.
constexpr DWORD BUFFERED_RECORDS = 64;

// These names are the words ParseCall accepts and also prefix report keys, as in data_count.
const char* CallName(InputDevices::Call call) {
    switch (call) {
    case InputDevices::Call::Peek:
        return "peek";
    case InputDevices::Call::Data:
        return "data";
    default:
        return "state";
    }
}

// A press and release of one key could give [[30,128,1000,7],[30,0,1050,8]]; no records give [].
std::string Records(const DIDEVICEOBJECTDATA* data, DWORD count) {
    std::string out = "[";
    for (DWORD i = 0; i < count; ++i) {
        if (i) out += ',';
        out += '[' + std::to_string(data[i].dwOfs) + ',' + std::to_string(data[i].dwData) + ',' +
               std::to_string(data[i].dwTimeStamp) + ',' + std::to_string(data[i].dwSequence) + ']';
    }
    return out + "]";
}

// Both devices' states in one shape: 256 key bytes, or the mouse's axes and buttons.
union DeviceState {
    std::uint8_t keys[256];
    DIMOUSESTATE mouse;
};

} // namespace

bool InputDevices::ParseCall(const std::string& name, Call& call) {
    for (Call c : {Call::Peek, Call::Data, Call::State}) {
        if (name == CallName(c)) {
            call = c;
            return true;
        }
    }
    return false;
}

namespace {

// The game loads dinput8.dll as it first reads input: the one the system's search finds, the
// game folder's (a plugin loader's) where the system takes it, else the system's own. It stays
// loaded, with whatever it loaded.
HRESULT CreateDirectInput(IDirectInput8A** directInput) {
    using Create = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, void**, IUnknown*);
    HMODULE library = LoadLibraryW(L"dinput8.dll");
    const auto create =
        library
            ? reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(library, "DirectInput8Create")))
            : nullptr;
    // A library that does not load and one without the export end alike: a failure code that the
    // constructor reports before leaving both devices null.
    if (create == nullptr) return E_NOINTERFACE;
    return create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                  reinterpret_cast<void**>(directInput), nullptr);
}

} // namespace

InputDevices::InputDevices(HWND window, bool exclusiveKeyboard)
    : window_(window), exclusiveKeyboard_(exclusiveKeyboard) {
    HRESULT result = CreateDirectInput(&directInput_);
    Report(JsonLine("directinput")
               .Flag("created", SUCCEEDED(result) && directInput_)
               .Hex("result", static_cast<std::uint32_t>(result))
               .Text("origin", SUCCEEDED(result) ? ObjectOrigin(directInput_) : ""));
    if (FAILED(result)) {
        directInput_ = nullptr;
        return;
    }
    keyboard_ = CreateDevice(GUID_SysKeyboard, c_dfDIKeyboard, "keyboard");
    mouse_ = CreateDevice(GUID_SysMouse, c_dfDIMouse, "mouse");
}

InputDevices::~InputDevices() { Release(); }

// Each setup step runs only while result is a success, so the report shows the first failure.
// Format and buffer size come before Acquire, since DirectInput does not let them change on an
// acquired device. A failed Acquire alone still returns the device: an exclusive foreground
// keyboard cannot be acquired while its window is in the background, and PollDevice tries again.
IDirectInputDevice8A* InputDevices::CreateDevice(const GUID& guid, const DIDATAFORMAT& format,
                                                 const char* name) {
    IDirectInputDevice8A* device = nullptr;
    HRESULT result = directInput_->CreateDevice(guid, &device, nullptr);
    const std::string origin = SUCCEEDED(result) ? ObjectOrigin(device) : "";
    if (SUCCEEDED(result)) result = device->SetDataFormat(&format);
    // An exclusive keyboard must be the foreground window's.
    const DWORD level = exclusiveKeyboard_ && guid == GUID_SysKeyboard
                            ? DISCL_EXCLUSIVE | DISCL_FOREGROUND
                            : DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    if (SUCCEEDED(result)) result = device->SetCooperativeLevel(window_, level);
    if (SUCCEEDED(result)) {
        // The default buffer size is zero, with which GetDeviceData fails.
        DIPROPDWORD bufferSize = {};
        bufferSize.diph.dwSize = sizeof bufferSize;
        bufferSize.diph.dwHeaderSize = sizeof bufferSize.diph;
        bufferSize.diph.dwHow = DIPH_DEVICE;
        bufferSize.dwData = BUFFERED_RECORDS;
        result = device->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph);
    }
    HRESULT acquired = SUCCEEDED(result) ? device->Acquire() : result;
    Report(JsonLine("input_device")
               .Text("device", name)
               .Text("access", level & DISCL_EXCLUSIVE ? "exclusive" : "shared")
               .Flag("created", SUCCEEDED(result))
               .Hex("result", static_cast<std::uint32_t>(result))
               .Hex("acquire", static_cast<std::uint32_t>(acquired))
               .Text("origin", origin));
    if (FAILED(result)) {
        if (device) device->Release();
        return nullptr;
    }
    return device;
}

DWORD InputDevices::KeyboardRecordsWaiting() const {
    // INFINITE with a null array and DIGDD_PEEK asks for the number of waiting records; a missing
    // device or a failed call counts as none.
    DWORD count = INFINITE;
    if (!keyboard_ ||
        FAILED(keyboard_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, DIGDD_PEEK)))
        return 0;
    return count;
}

void InputDevices::Poll(int frame) {
    // Cleared first, so a missing device reads as having delivered nothing.
    delivered_ = {};
    if (keyboard_) PollDevice(keyboard_, Device::Keyboard, frame);
    if (mouse_) PollDevice(mouse_, Device::Mouse, frame);
}

void InputDevices::PollDevice(IDirectInputDevice8A* device, Device kind, int frame) {
    const bool keyboard = kind == Device::Keyboard;
    JsonLine line(keyboard ? "keyboard" : "mouse");
    line.Number("frame", frame);
    std::string order;
    bool something = false; // records, a pressed key or button, movement
    bool unusual = false;   // a result other than DI_OK
    bool lost = false;
    // With the order data, state, a fresh press at offset 30 shows in data_records as
    // [30,128,...], then in pressed as [30], and in held as [30] until a buffered record shows the
    // release.
    for (Call call : order_) {
        const std::string name = CallName(call);
        order += (order.empty() ? "" : ",") + name;
        HRESULT result = DI_OK;
        if (call == Call::State) {
            DeviceState state = {};
            // GetDeviceState needs the exact size of the data format set in CreateDevice, not the
            // size of the union.
            const DWORD size = keyboard ? sizeof state.keys : sizeof state.mouse;
            result = device->GetDeviceState(size, &state);
            line.Hex("state_result", static_cast<std::uint32_t>(result));
            if (keyboard) {
                std::vector<long long> pressed;
                for (int i = 0; i < 256; ++i) {
                    if (state.keys[i] & 0x80) pressed.push_back(i);
                }
                line.Raw("pressed", JsonNumberArray(pressed));
                something = something || !pressed.empty();
            } else {
                const auto& mouse = state.mouse;
                std::vector<long long> buttons(std::begin(mouse.rgbButtons), std::end(mouse.rgbButtons));
                line.Number("dx", mouse.lX).Number("dy", mouse.lY).Number("wheel", mouse.lZ);
                line.Raw("buttons", JsonNumberArray(buttons));
                something = something || mouse.lX || mouse.lY || mouse.lZ ||
                            std::any_of(buttons.begin(), buttons.end(), [](long long b) { return b != 0; });
            }
        } else {
            DIDEVICEOBJECTDATA data[BUFFERED_RECORDS] = {};
            // Goes in as the array's capacity and comes back as the number of records. A buffer
            // overflow is a success code other than DI_OK, so its records still reach Hold and the
            // line is reported as unusual.
            DWORD count = BUFFERED_RECORDS;
            result = device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count,
                                           call == Call::Peek ? DIGDD_PEEK : 0);
            if (FAILED(result)) count = std::min(count, BUFFERED_RECORDS);
            line.Hex(name + "_result", static_cast<std::uint32_t>(result))
                .Number(name + "_count", count)
                .Raw(name + "_records", Records(data, count));
            if (call == Call::Data && SUCCEEDED(result)) Hold(kind, data, count);
            something = something || count > 0;
        }
        unusual = unusual || result != DI_OK;
        lost = lost || result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED;
    }
    line.Text("order", order);
    std::vector<long long> held;
    for (int offset = 0; offset < 256; ++offset) {
        if (held_[static_cast<int>(kind)][offset]) held.push_back(offset);
    }
    line.Raw("held", JsonNumberArray(held));
    delivered_[static_cast<int>(kind)] = something;
    if (something || unusual) Report(line);
    // Comes after the report, so the line keeps the failures as the reads saw them. If it fails,
    // the next poll's reads fail too and lead here again.
    if (lost) device->Acquire();
}

// A keyboard's records are its keys; a mouse's buttons are the records from DIMOFS_BUTTON0 on
// (the axes' data is motion).
void InputDevices::Hold(Device kind, const DIDEVICEOBJECTDATA* data, DWORD count) {
    auto& held = held_[static_cast<int>(kind)];
    for (DWORD i = 0; i < count; ++i) {
        const DWORD offset = data[i].dwOfs;
        // In the mouse format the axes lie at offsets 0, 4 and 8 and the buttons start at 12, so
        // motion is skipped and the left button passes. The size check keeps the index inside the
        // table.
        if (offset >= held.size() || (kind == Device::Mouse && offset < DIMOFS_BUTTON0)) continue;
        // Records are applied in buffer order, so a press and release within one read leave the
        // key up.
        held[offset] = (data[i].dwData & 0x80) != 0;
    }
}

void InputDevices::Release() {
    // Devices go before the interface that made them. Clearing the pointers makes a second call
    // harmless, such as the destructor's after an explicit Release.
    for (auto* device : {&keyboard_, &mouse_}) {
        if (*device) {
            (*device)->Unacquire();
            (*device)->Release();
            *device = nullptr;
        }
    }
    if (directInput_) {
        directInput_->Release();
        directInput_ = nullptr;
    }
}

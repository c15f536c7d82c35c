#include "input_devices.h"

#include "event_output.h"

namespace {

constexpr DWORD BUFFERED_RECORDS = 64;

std::string Records(const DIDEVICEOBJECTDATA* data, DWORD count) {
    std::string out = "[";
    for (DWORD i = 0; i < count; ++i) {
        if (i) out += ',';
        out += '[';
        out += std::to_string(data[i].dwOfs);
        out += ',';
        out += std::to_string(data[i].dwData);
        out += ']';
    }
    return out + "]";
}

} // namespace

InputDevices::InputDevices(HWND window) : window_(window) {
    HRESULT result = DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                        reinterpret_cast<void**>(&directInput_), nullptr);
    Report(JsonLine("directinput")
               .Flag("created", SUCCEEDED(result) && directInput_)
               .Hex("result", static_cast<std::uint32_t>(result)));
    if (FAILED(result)) {
        directInput_ = nullptr;
        return;
    }
    keyboard_ = CreateDevice(GUID_SysKeyboard, c_dfDIKeyboard, "keyboard");
    mouse_ = CreateDevice(GUID_SysMouse, c_dfDIMouse, "mouse");
}

InputDevices::~InputDevices() { Release(); }

IDirectInputDevice8A* InputDevices::CreateDevice(const GUID& guid, const DIDATAFORMAT& format,
                                                 const char* name) {
    IDirectInputDevice8A* device = nullptr;
    HRESULT result = directInput_->CreateDevice(guid, &device, nullptr);
    if (SUCCEEDED(result)) result = device->SetDataFormat(&format);
    if (SUCCEEDED(result))
        result = device->SetCooperativeLevel(window_, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    if (SUCCEEDED(result)) {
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
               .Flag("created", SUCCEEDED(result))
               .Hex("result", static_cast<std::uint32_t>(result))
               .Hex("acquire", static_cast<std::uint32_t>(acquired)));
    if (FAILED(result)) {
        if (device) device->Release();
        return nullptr;
    }
    return device;
}

void InputDevices::Poll(int frame) {
    if (keyboard_) {
        std::array<std::uint8_t, 256> keys{};
        HRESULT state = keyboard_->GetDeviceState(static_cast<DWORD>(keys.size()), keys.data());
        if (state == DIERR_INPUTLOST || state == DIERR_NOTACQUIRED) keyboard_->Acquire();
        DIDEVICEOBJECTDATA data[BUFFERED_RECORDS] = {};
        DWORD count = BUFFERED_RECORDS;
        HRESULT buffered = keyboard_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0);
        if (FAILED(buffered)) count = 0;
        if (keys != lastKeys_ || count > 0) {
            std::vector<long long> pressed;
            for (int i = 0; i < 256; ++i) {
                if (keys[i] & 0x80) pressed.push_back(i);
            }
            Report(JsonLine("keyboard")
                       .Number("frame", frame)
                       .Raw("pressed", JsonNumberArray(pressed))
                       .Raw("records", Records(data, count)));
            lastKeys_ = keys;
        }
    }
    if (mouse_) {
        DIMOUSESTATE state = {};
        HRESULT result = mouse_->GetDeviceState(sizeof state, &state);
        if (result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED) mouse_->Acquire();
        DIDEVICEOBJECTDATA data[BUFFERED_RECORDS] = {};
        DWORD count = BUFFERED_RECORDS;
        if (FAILED(mouse_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0))) count = 0;
        bool buttons = state.rgbButtons[0] | state.rgbButtons[1] | state.rgbButtons[2] | state.rgbButtons[3];
        if (SUCCEEDED(result) && (state.lX || state.lY || state.lZ || buttons || count > 0)) {
            Report(JsonLine("mouse")
                       .Number("frame", frame)
                       .Number("dx", state.lX)
                       .Number("dy", state.lY)
                       .Number("wheel", state.lZ)
                       .Flag("button", buttons)
                       .Raw("records", Records(data, count)));
        }
    }
}

void InputDevices::Release() {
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

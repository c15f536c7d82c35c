// What the DirectInput proxies cost the game while the menu is hidden: the game's per-frame
// reads (a keyboard's 256-byte state and its buffered records, a mouse's state and records)
// on Wine's real devices, through the module's proxies (as the hooked DirectInput8Create
// hands them out) and on the real devices, in alternating rounds; prints per read the median
// time of each, their ratio with its spread, and what the proxy adds per read. Then the same
// over a keyboard double that answers at once (the tests' FakeDevice), which leaves the
// proxy's own work per read.
//
//   input_read_bench [ROUNDS] [READS PER ROUND]
#include "input/direct_input8_hook.h"
#include "input/fake_direct_input.h"

#include <windows.h>

#include <dinput.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Read = HRESULT (*)(IDirectInputDevice8A*);

// The 256-byte buffer has to match the size of c_dfDIKeyboard, the format set on the keyboard
// devices; DirectInput refuses a state read of another size.
HRESULT KeyboardState(IDirectInputDevice8A* device) {
    BYTE keys[256];
    return device->GetDeviceState(sizeof keys, keys);
}

HRESULT Records(IDirectInputDevice8A* device) {
    DIDEVICEOBJECTDATA records[32];
    // Goes in as the room in records and comes back as the number read, so it is set afresh on
    // each call. The final argument 0 takes the records out of the device's buffer.
    DWORD count = 32;
    return device->GetDeviceData(sizeof records[0], records, &count, 0);
}

// Only for devices set to c_dfDIMouse2, whose data size is that of DIMOUSESTATE2.
HRESULT MouseState(IDirectInputDevice8A* device) {
    DIMOUSESTATE2 state;
    return device->GetDeviceState(sizeof state, &state);
}

// Sorts its own copy, so the caller's values stay in round order. It needs at least one value and
// a q from 0 to 1.
double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    // Nearest rank: with 61 values, q 0.5 gives 30.5 and so index 30, the middle one; q 0.1 gives
    // index 6 and q 0.9 index 54.
    return values[static_cast<size_t>(q * double(values.size() - 1) + 0.5)];
}

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

// Nanoseconds per read.
double Time(IDirectInputDevice8A* device, Read read, int reads) {
    // The clock is read once before and once after the whole batch, so its own cost is spread over
    // all the reads.
    const double start = Now();
    for (int i = 0; i < reads; ++i) {
        // A failed read can return early and look fast, so it ends the whole program rather than
        // enter the figures.
        if (FAILED(read(device))) {
            std::printf("a read failed\n");
            std::exit(1);
        }
    }
    return (Now() - start) * 1e9 / reads;
}

void Compare(const char* label, IDirectInputDevice8A* bare, IDirectInputDevice8A* proxy, Read read,
             int rounds, int reads) {
    std::vector<double> bareTimes, proxyTimes, ratios, added;
    // One untimed batch on each device first, so that first-use costs stay out of round one.
    Time(bare, read, reads);
    Time(proxy, read, reads);
    for (int round = 0; round < rounds; ++round) {
        // The two batches of a round run back to back, so a slow spell of the machine tends to
        // weigh on both.
        const double a = Time(bare, read, reads);
        const double b = Time(proxy, read, reads);
        bareTimes.push_back(a);
        proxyTimes.push_back(b);
        // Ratio and difference are taken within the round: 400 ns bare and 500 ns through the
        // proxy give 1.25 and 100. Their medians need not equal the ratio or difference of the two
        // printed medians.
        ratios.push_back(b / a);
        added.push_back(b - a);
    }
    std::printf("%-32s real %7.0f  proxy %7.0f  ratio %.3f (%.3f..%.3f)  added %5.0f (%.0f..%.0f)\n", label,
                Quantile(bareTimes, 0.5), Quantile(proxyTimes, 0.5), Quantile(ratios, 0.5),
                Quantile(ratios, 0.1), Quantile(ratios, 0.9), Quantile(added, 0.5), Quantile(added, 0.1),
                Quantile(added, 0.9));
}

// Sets up a real or a proxied device in the same way, so that a pair differs only in the proxy.
// Returns null when creation fails; otherwise the caller owns the reference and releases it.
IDirectInputDevice8A* Device(IDirectInput8A* directInput, REFGUID guid, const DIDATAFORMAT& format,
                             HWND window) {
    IDirectInputDevice8A* device = nullptr;
    if (FAILED(directInput->CreateDevice(guid, &device, nullptr))) return nullptr;
    device->SetDataFormat(&format);
    // Background access lets the reads work although the window is never shown, and non-exclusive
    // access lets both devices of a pair hold the same hardware at once.
    device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    // Buffered reads need a buffer size above the default of zero, and it has to be set before
    // Acquire. The zeroed dwObj goes with DIPH_DEVICE, which addresses the device as a whole.
    DIPROPDWORD bufferSize = {};
    bufferSize.diph.dwSize = sizeof bufferSize;
    bufferSize.diph.dwHeaderSize = sizeof bufferSize.diph;
    bufferSize.diph.dwHow = DIPH_DEVICE;
    bufferSize.dwData = 64;
    device->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph);
    device->Acquire();
    return device;
}

IDirectInput8A* ProxiedDirectInput() {
    IDirectInput8A* proxied = nullptr;
    const HRESULT result = HookedDirectInput8Create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8A,
                                                    reinterpret_cast<void**>(&proxied), nullptr);
    return SUCCEEDED(result) ? proxied : nullptr;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const int rounds = argc > 1 ? _wtoi(argv[1]) : 61;
    const int reads = argc > 2 ? _wtoi(argv[2]) : 2000;
    const HWND window = CreateWindowExW(0, L"STATIC", L"input read bench", WS_POPUP, 0, 0, 64, 64, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    IDirectInput8A* real = nullptr;
    DirectInput8Create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8A, reinterpret_cast<void**>(&real),
                       nullptr);
    IDirectInput8A* proxied = ProxiedDirectInput();
    if (real == nullptr || proxied == nullptr) {
        std::printf("no DirectInput\n");
        return 1;
    }
    const struct {
        const char* label;
        const GUID* guid;
        const DIDATAFORMAT* format;
        Read read;
    } cases[] = {
        {"keyboard state (256 bytes)", &GUID_SysKeyboard, &c_dfDIKeyboard, KeyboardState},
        {"keyboard records (none waiting)", &GUID_SysKeyboard, &c_dfDIKeyboard, Records},
        {"mouse state (DIMOUSESTATE2)", &GUID_SysMouse, &c_dfDIMouse2, MouseState},
        {"mouse records (none waiting)", &GUID_SysMouse, &c_dfDIMouse2, Records},
    };
    std::printf("%d rounds of %d reads each, alternating; medians in ns per read, 10%%..90%% in brackets\n",
                rounds, reads);
    std::printf("on Wine's real devices:\n");
    for (const auto& c : cases) {
        // Both devices are made anew for each case, so no format or buffered record carries over
        // from the one before.
        IDirectInputDevice8A* bare = Device(real, *c.guid, *c.format, window);
        IDirectInputDevice8A* proxy = Device(proxied, *c.guid, *c.format, window);
        if (bare == nullptr || proxy == nullptr) {
            std::printf("%s: no device\n", c.label);
            return 1;
        }
        Compare(c.label, bare, proxy, c.read, rounds, reads);
        proxy->Release();
        bare->Release();
    }

    // The double answers at once: what is left is the proxy's own work.
    FakeDevice keyboard(DI8DEVTYPE_KEYBOARD | (DI8DEVTYPEKEYBOARD_PCENH << 8), false);
    FakeDirectInput doubleInput(&keyboard, DI_OK);
    // The double has to be in place before ProxiedDirectInput runs, since that call creates the
    // object the proxy stands in front of.
    fakeCreation.object = &doubleInput;
    realDirectInput8Create = &FakeDirectInput8Create;
    IDirectInput8A* doubled = ProxiedDirectInput();
    IDirectInputDevice8A* proxy = nullptr;
    if (doubled == nullptr || FAILED(doubled->CreateDevice(GUID_SysKeyboard, &proxy, nullptr)) ||
        FAILED(proxy->SetDataFormat(&c_dfDIKeyboard))) {
        std::printf("no double\n");
        return 1;
    }
    std::printf("over a keyboard double that answers at once:\n");
    // The bare side is the very object behind the proxy. Such short calls need longer batches to
    // time well: 2000 reads become 100000 a round.
    Compare("keyboard state (256 bytes)", &keyboard, proxy, KeyboardState, rounds, reads * 50);
    Compare("keyboard records (none waiting)", &keyboard, proxy, Records, rounds, reads * 50);
    return 0;
}

// The Direct3D 9 proxies over Wine's real d3d9: what the IDirect3D9 proxy forwards, device
// creation (forced windowed mode, failures), the game's references and QueryInterface.
#include "base/startup_error.h"
#include "config/settings.h"
#include "games/message_box_watcher.h"
#include "graphics/d3d9_test_support.h"
#include "graphics/direct3d9_api_wrapper.h"
#include "graphics/direct3d9_hook.h"
#include "hooking/hook_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every device creation below passes this same value, so when a creation through the proxy and one
// through the real object end differently, the flags are not the reason.
constexpr DWORD VERTEX_PROCESSING = D3DCREATE_MIXED_VERTEXPROCESSING;

// Each test gets a new fixture, with settings as constructed and a window of its own. The proxy is
// given a pointer to `settings`, so a test changes them before it creates the device and the
// fixture has to outlive the proxy. It does: the ComPtrs are locals of the test body and are
// released before the fixture and its window are destroyed.
class Direct3D9Proxy : public testing::Test {
  protected:
    // The game's IDirect3D9: a proxy that takes over the reference to `real`.
    ComPtr<IDirect3D9> Proxy(IDirect3D9* real) {
        // A null object is not wrapped. The empty pointer travels back to the test, whose
        // ASSERT_TRUE then stops it with a clear message.
        if (real == nullptr) return {};
        // The wrapper adds no reference of its own when constructed, as the counts in
        // Direct3DReferencesAreTheGamesToo show. Adopt adds none either, so the reference that
        // came with `real` is the one the returned ComPtr will release. ComPtr's own constructor
        // would add another, and the real object would stay alive after the test.
        return Adopt<IDirect3D9>(new Direct3D9APIWrapper(real, &settings));
    }
    ComPtr<IDirect3D9> NewProxy() { return Proxy(Direct3DCreate9(D3D_SDK_VERSION)); }

    // `parameters` is a non-const reference because the call may write into the structure, and
    // tests compare it afterwards. The result is checked with EXPECT, since GoogleTest's ASSERT
    // macros need a function returning void. A caller that goes on to use the device therefore
    // checks the returned pointer itself.
    ComPtr<IDirect3DDevice9> CreateDevice(IDirect3D9* direct3D, D3DPRESENT_PARAMETERS& parameters,
                                          HRESULT expected = D3D_OK) {
        ComPtr<IDirect3DDevice9> device;
        EXPECT_EQ(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window.handle(),
                                         VERTEX_PROCESSING, &parameters, &device),
                  expected);
        return device;
    }

    Settings settings;
    TestWindow window;
};

// Each case calls one method the same way through the proxy and through the real object and
// compares what comes back; unsupported combinations are among them, so arguments that
// reach the wrong parameter show.
TEST_F(Direct3D9Proxy, EveryMethodForwardsItsArgumentsAndResult) {
    // Both sides of the comparison end in this one object, so a difference between the answers
    // comes from the proxy. The count is 1 after creation and 2 after the AddRef below: one
    // reference for `real`, one for the ComPtr around the proxy.
    ComPtr<IDirect3D9> real = Adopt(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(real);
    ComPtr<IDirect3D9> proxy = Proxy(real.Get());
    real->AddRef(); // the proxy took over the creation's reference
    // If `proxy` were the real object, each comparison would be between the object and itself and
    // would pass without testing anything.
    ASSERT_TRUE(IsProxy(proxy.Get()));

    using Call = std::function<std::string(IDirect3D9*)>;
    // Turns a structure into a string of its exact size, embedded zeros included, so that a whole
    // output can be joined to the result codes and compared at once. Padding and unwritten fields
    // are compared too, which is why the callers zero the structure first.
    const auto bytes = [](const auto& value) {
        return std::string(reinterpret_cast<const char*>(&value), sizeof value);
    };
    // A case folds result codes and outputs into one string, so a single comparison covers them.
    // To add a method, return something that depends on every argument passed, and use values that
    // give another answer when two of them are swapped.
    const std::vector<std::pair<const char*, Call>> cases = {
        {"RegisterSoftwareDevice",
         [](IDirect3D9* d) { return std::to_string(d->RegisterSoftwareDevice(nullptr)); }},
        {"GetAdapterCount", [](IDirect3D9* d) { return std::to_string(d->GetAdapterCount()); }},
        {"GetAdapterIdentifier",
         [&](IDirect3D9* d) {
             D3DADAPTER_IDENTIFIER9 identifier{};
             return std::to_string(d->GetAdapterIdentifier(0, 0, &identifier)) + bytes(identifier) +
                    std::to_string(d->GetAdapterIdentifier(7, 0, &identifier));
         }},
        {"GetAdapterModeCount",
         [](IDirect3D9* d) {
             // The slashes keep neighbouring numbers apart: without them, counts of 12 and 3 would
             // read the same as 1 and 23. Two formats and two adapter numbers are used, so a proxy
             // that passes on a fixed value for either can be told apart.
             return std::to_string(d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8)) + "/" +
                    std::to_string(d->GetAdapterModeCount(0, D3DFMT_R5G6B5)) + "/" +
                    std::to_string(d->GetAdapterModeCount(3, D3DFMT_X8R8G8B8));
         }},
        {"EnumAdapterModes",
         [&](IDirect3D9* d) {
             D3DDISPLAYMODE first{}, last{};
             // Modes are numbered from 0 to count - 1. The calls below ask for the first, the last
             // and the one just past the end, so the mode index has to arrive exactly: being off
             // by one changes the last mode or the final result code.
             const UINT count = d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
             return std::to_string(d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &first)) + bytes(first) +
                    std::to_string(d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count - 1, &last)) + bytes(last) +
                    std::to_string(d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count, &last));
         }},
        {"GetAdapterDisplayMode",
         [&](IDirect3D9* d) {
             D3DDISPLAYMODE mode{};
             return std::to_string(d->GetAdapterDisplayMode(0, &mode)) + bytes(mode);
         }},
        {"CheckDeviceType",
         [](IDirect3D9* d) {
             // The display format and the back-buffer format are neighbours of the same type, so
             // the compiler would accept them swapped. The calls use unequal pairs as well as
             // equal ones, and vary the device type and the windowed flag.
             return std::to_string(
                        d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE)) +
                    std::to_string(
                        d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE)) +
                    std::to_string(
                        d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, FALSE)) +
                    std::to_string(
                        d->CheckDeviceType(0, D3DDEVTYPE_SW, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE));
         }},
        {"CheckDeviceFormat",
         [](IDirect3D9* d) {
             // Usage, resource type and format change from call to call, so an argument that is
             // dropped or lands in another place asks the real object a different question.
             return std::to_string(d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                        D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8)) +
                    std::to_string(d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                        D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                                        D3DFMT_D24S8)) +
                    std::to_string(d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                        D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE,
                                                        D3DFMT_A8R8G8B8)) +
                    std::to_string(d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                        D3DRTYPE_VERTEXBUFFER, D3DFMT_VERTEXDATA));
         }},
        {"CheckDeviceMultiSampleType",
         [](IDirect3D9* d) {
             // Starts at zero so the text is defined even if the call fails before writing it. The
             // level count goes into the answer to show that the output pointer is forwarded; the
             // second query passes null, which the API allows for this optional output.
             DWORD levels = 0;
             const HRESULT nonMaskable = d->CheckDeviceMultiSampleType(
                 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONMASKABLE, &levels);
             const HRESULT sixteen = d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE,
                                                                   D3DMULTISAMPLE_16_SAMPLES, nullptr);
             return std::to_string(nonMaskable) + " " + std::to_string(levels) + " " +
                    std::to_string(sixteen);
         }},
        {"CheckDepthStencilMatch",
         [](IDirect3D9* d) {
             // The same two formats are asked in both orders, colour with depth and depth with
             // colour, so a proxy that swaps them would exchange the two answers.
             return std::to_string(d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                             D3DFMT_X8R8G8B8, D3DFMT_D24S8)) +
                    std::to_string(d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_D24S8,
                                                             D3DFMT_X8R8G8B8));
         }},
        {"CheckDeviceFormatConversion",
         [](IDirect3D9* d) {
             return std::to_string(
                        d->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8)) +
                    std::to_string(
                        d->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, D3DFMT_D24S8, D3DFMT_X8R8G8B8));
         }},
        {"GetDeviceCaps",
         [&](IDirect3D9* d) {
             // The entire capability structure is compared, not just the result code, so a proxy
             // that altered a single capability would fail here.
             D3DCAPS9 caps{};
             return std::to_string(d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps)) + bytes(caps);
         }},
        {"GetAdapterMonitor",
         [](IDirect3D9* d) {
             // A monitor handle is a pointer, so it is turned into an integer to become part of
             // the text.
             return std::to_string(reinterpret_cast<uintptr_t>(d->GetAdapterMonitor(0))) + "/" +
                    std::to_string(reinterpret_cast<uintptr_t>(d->GetAdapterMonitor(5)));
         }},
    };
    // The proxy is asked first, then the real object. EXPECT lets the remaining cases run after a
    // mismatch, and the name identifies the case, because the compared strings can hold raw bytes
    // that are hard to read in the output.
    for (const auto& [name, call] : cases) EXPECT_EQ(call(proxy.Get()), call(real.Get())) << name;
}

TEST_F(Direct3D9Proxy, WithoutForcedWindowedModeTheRequestReachesTheDeviceUntouched) {
    ComPtr<IDirect3D9> proxy = NewProxy();
    ASSERT_TRUE(proxy);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window.handle());
    // Copied before the call, because CreateDevice receives the structure by pointer and may
    // change it.
    const D3DPRESENT_PARAMETERS requested = parameters;
    ComPtr<IDirect3DDevice9> device = CreateDevice(proxy.Get(), parameters);
    ASSERT_TRUE(device);
    // The game must receive a proxy, while the device behind it must not be one. Together the two
    // checks show that exactly one of these layers was added and that RealDeviceOf got past it.
    EXPECT_TRUE(IsProxy(device.Get()));
    ComPtr<IDirect3DDevice9> real = RealDeviceOf(device.Get());
    ASSERT_TRUE(real);
    EXPECT_FALSE(IsProxy(real.Get()));
    EXPECT_EQ(std::memcmp(&parameters, &requested, sizeof parameters), 0);
    // The caller's structure alone cannot show what was passed on, so the real swap chain is asked
    // as well. The three values expected here all differ from those forced in windowed mode:
    // A8R8G8B8, DISCARD and INTERVAL_ONE.
    const D3DPRESENT_PARAMETERS presented = PresentedParameters(device.Get());
    EXPECT_EQ(presented.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(presented.SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(presented.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
}

// The game's own structure keeps the values it was created or reset with.
void ExpectWindowedOverride(const D3DPRESENT_PARAMETERS& parameters, const D3DPRESENT_PARAMETERS& requested) {
    // Five fields are expected to be overridden and five to keep what was requested. The same
    // check serves the caller's structure and the real swap chain's parameters, so both have to
    // agree with the override.
    EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(parameters.SwapEffect, D3DSWAPEFFECT_DISCARD);
    // Direct3D 9 requires a refresh rate of 0 for a windowed presentation, so the full-screen
    // request's 60 Hz must not survive the switch.
    EXPECT_EQ(parameters.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(parameters.Windowed, TRUE);
    // The constant is a signed long while the field is a UINT; the cast makes both sides of the
    // comparison unsigned.
    EXPECT_EQ(parameters.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));
    // Size, buffer count, flags and window belong to the game's request. They are compared with
    // the copy taken before the call, since `parameters` itself has been rewritten by now.
    EXPECT_EQ(parameters.BackBufferWidth, requested.BackBufferWidth);
    EXPECT_EQ(parameters.BackBufferHeight, requested.BackBufferHeight);
    EXPECT_EQ(parameters.BackBufferCount, requested.BackBufferCount);
    EXPECT_EQ(parameters.Flags, requested.Flags);
    EXPECT_EQ(parameters.hDeviceWindow, requested.hDeviceWindow);
}

TEST_F(Direct3D9Proxy, ForcedWindowedModeTurnsFullScreenRequestsWindowedAtCreationAndReset) {
    // Has to be set before the device is created, since the creation below is the first call
    // expected to apply it.
    settings.Windowed = true;
    ComPtr<IDirect3D9> proxy = NewProxy();
    ASSERT_TRUE(proxy);
    D3DPRESENT_PARAMETERS parameters = FullScreenParameters(window.handle());
    const D3DPRESENT_PARAMETERS requested = parameters;
    ComPtr<IDirect3DDevice9> device = CreateDevice(proxy.Get(), parameters);
    ASSERT_TRUE(device);
    ExpectWindowedOverride(parameters, requested);
    D3DPRESENT_PARAMETERS presented = PresentedParameters(device.Get());
    ExpectWindowedOverride(presented, requested);

    // A fresh full-screen request, not the structure already turned windowed by the creation:
    // reusing that one would pass even if Reset left its parameters alone. The new size of 200 ×
    // 150 must come through unchanged.
    D3DPRESENT_PARAMETERS again = FullScreenParameters(window.handle());
    again.BackBufferWidth = 200;
    again.BackBufferHeight = 150;
    const D3DPRESENT_PARAMETERS requestedAgain = again;
    // Direct3D 9 refuses a Reset while resources in D3DPOOL_DEFAULT are still held.
    // PresentedParameters returns a plain structure, so nothing taken from the swap chain is kept
    // across this call; keep it so when adding checks above.
    ASSERT_EQ(device->Reset(&again), D3D_OK);
    ExpectWindowedOverride(again, requestedAgain);
    presented = PresentedParameters(device.Get());
    ExpectWindowedOverride(presented, requestedAgain);
}

TEST_F(Direct3D9Proxy, FailedCreationHandsBackTheFailureAndNoDevice) {
    ComPtr<IDirect3D9> real = Adopt(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(real);
    ComPtr<IDirect3D9> proxy = Proxy(real.Get());
    real->AddRef();
    // Presentations the device refuses: an unknown swap effect, two back buffers to copy.
    D3DPRESENT_PARAMETERS unknownEffect = WindowedParameters(window.handle());
    // Not one of the D3DSWAPEFFECT enumerators, hence the cast.
    unknownEffect.SwapEffect = static_cast<D3DSWAPEFFECT>(99);
    D3DPRESENT_PARAMETERS copiedTwice = WindowedParameters(window.handle());
    // WindowedParameters asks for D3DSWAPEFFECT_COPY, which permits a single back buffer, so a
    // count of 2 makes the request invalid.
    copiedTwice.BackBufferCount = 2;
    // Iterates over copies, so whatever a call writes into the structure does not reach the next
    // round.
    for (D3DPRESENT_PARAMETERS parameters : {unknownEffect, copiedTwice}) {
        // Both outputs start at 1, which is neither null nor a device. That shows whether a failed
        // call cleared the pointer or left it alone, and the proxy must do the same as the real
        // object. Raw pointers are needed here, because a ComPtr would try to release the address
        // 1.
        IDirect3DDevice9* throughReal = reinterpret_cast<IDirect3DDevice9*>(1);
        IDirect3DDevice9* throughProxy = reinterpret_cast<IDirect3DDevice9*>(1);
        const HRESULT expected = real->CreateDevice(0, D3DDEVTYPE_HAL, window.handle(), VERTEX_PROCESSING,
                                                    &parameters, &throughReal);
        // A request that the real object accepted would make the comparison below say nothing
        // about failures, so the test stops here in that case.
        ASSERT_TRUE(FAILED(expected));
        EXPECT_EQ(proxy->CreateDevice(0, D3DDEVTYPE_HAL, window.handle(), VERTEX_PROCESSING, &parameters,
                                      &throughProxy),
                  expected);
        EXPECT_EQ(throughProxy, throughReal);
    }
}

// Plays a Direct3DCreate9 that fails. It needs the same signature and WINAPI calling convention,
// because the hook calls it through `realDirect3DCreate9`.
IDirect3D9* WINAPI NoDirect3D(UINT) { return nullptr; }

TEST_F(Direct3D9Proxy, CreateHandsBackAProxyOrNothing) {
    // `realDirect3DCreate9` is shared by the whole process, so its value is put back at the end.
    // The checks in between are EXPECTs, which do not return early and skip that.
    const Direct3DCreate9Function saved = realDirect3DCreate9;
    // Pointing the variable at the library's function lets the hook be called directly, without
    // attaching anything.
    realDirect3DCreate9 = &Direct3DCreate9;
    ComPtr<IDirect3D9> direct3D = Adopt(HookedDirect3DCreate9(D3D_SDK_VERSION));
    EXPECT_TRUE(IsProxy(direct3D.Get()));
    EXPECT_GT(direct3D->GetAdapterCount(), 0u);
    // With no object to wrap, the hook has to return null itself; a proxy around nothing would
    // look like a success to the game.
    realDirect3DCreate9 = &NoDirect3D;
    EXPECT_EQ(HookedDirect3DCreate9(D3D_SDK_VERSION), nullptr);
    realDirect3DCreate9 = saved;
}

// The counts the game sees are the real device's, and the real device goes with the game's
// last reference to the proxy, not before.
TEST_F(Direct3D9Proxy, GameReferencesKeepTheRealDeviceUntilTheLastRelease) {
    ComPtr<IDirect3D9> proxy = NewProxy();
    ASSERT_TRUE(proxy);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window.handle());
    // A raw pointer, so that the test decides when each reference is taken and released; a ComPtr
    // would add releases of its own.
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(
        proxy->CreateDevice(0, D3DDEVTYPE_HAL, window.handle(), VERTEX_PROCESSING, &parameters, &device),
        D3D_OK);
    IDirect3DDevice9* real = RealDeviceOf(device).Detach(); // the test's own reference
    // COM has no call that reads a count. Adding a reference and dropping it again returns the
    // count and leaves it as it was.
    const auto realCount = [real] {
        real->AddRef();
        return real->Release();
    };
    // By the two final checks this is 2: the game's reference and the test's own. AddRef then
    // gives 3 and QueryInterface 4, the two releases give 3 and 2, the game's last one 1 and the
    // test's 0.
    const ULONG start = realCount();

    EXPECT_EQ(device->AddRef(), start + 1);
    IDirect3DDevice9* queried = nullptr;
    ASSERT_EQ(device->QueryInterface(__uuidof(IDirect3DDevice9), reinterpret_cast<void**>(&queried)), S_OK);
    // Asking the proxy for its own interface must give the same pointer, or the game would slip
    // past the proxy. The reference that comes with it is counted on the real device, as the next
    // line checks.
    EXPECT_EQ(queried, device);
    EXPECT_EQ(realCount(), start + 2);
    EXPECT_EQ(device->Release(), start + 1);
    EXPECT_EQ(queried->Release(), start);
    // Two of the game's references are gone but the original one remains, so the device must still
    // answer.
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // The game's last reference: only the test's own is left on the real device.
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(real->Release(), 0u);
}

TEST_F(Direct3D9Proxy, Direct3DReferencesAreTheGamesToo) {
    IDirect3D9* real = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(real, nullptr);
    real->AddRef(); // the test's own reference
    IDirect3D9* proxy = new Direct3D9APIWrapper(real, &settings);
    // Creation gives 1, the test's AddRef 2, and the proxy's construction adds nothing, so this
    // makes 3. QueryInterface makes 4, then the releases count down through 3, 2 and 1. The real
    // object's last Release reaches 0, which shows that the proxy left no reference behind.
    EXPECT_EQ(proxy->AddRef(), 3u);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(proxy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, proxy);
    EXPECT_EQ(unknown->Release(), 3u);
    EXPECT_EQ(proxy->Release(), 2u);
    EXPECT_EQ(proxy->Release(), 1u);
    EXPECT_EQ(real->Release(), 0u);
}

// Through an Ex object the real objects answer for their Ex interfaces; the proxy answers
// only for its own interface and IUnknown.
TEST_F(Direct3D9Proxy, QueryInterfaceHandsBackTheProxyOnlyForItsOwnInterface) {
    IDirect3D9Ex* realEx = nullptr;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &realEx), S_OK);
    // IDirect3D9Ex derives from IDirect3D9, so it can be wrapped like a plain object. The proxy
    // takes the only reference; `realEx` stays as a borrowed pointer that is valid while `proxy`
    // lives.
    ComPtr<IDirect3D9> proxy = Proxy(realEx);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window.handle());
    ComPtr<IDirect3DDevice9> device = CreateDevice(proxy.Get(), parameters);
    ASSERT_TRUE(device);
    ComPtr<IDirect3DDevice9> realDevice = RealDeviceOf(device.Get());

    struct Query {
        IUnknown* object;
        IID iid;
        HRESULT result;
        IUnknown* handedBack; // none: the real object's own answer
    };
    // The first four rows ask the Direct3D object and the last four the device. On an S_OK row a
    // null last field means that the real object's answer is expected; on an E_NOINTERFACE row it
    // means that the output must become null.
    const std::vector<Query> queries = {
        {proxy.Get(), __uuidof(IDirect3D9), S_OK, proxy.Get()},
        {proxy.Get(), IID_IUnknown, S_OK, proxy.Get()},
        {proxy.Get(), __uuidof(IDirect3D9Ex), S_OK, nullptr},
        {proxy.Get(), __uuidof(IDirect3DDevice9), E_NOINTERFACE, nullptr},
        {device.Get(), __uuidof(IDirect3DDevice9), S_OK, device.Get()},
        {device.Get(), IID_IUnknown, S_OK, device.Get()},
        {device.Get(), __uuidof(IDirect3DDevice9Ex), S_OK, nullptr},
        {device.Get(), __uuidof(IDirect3DTexture9), E_NOINTERFACE, nullptr},
    };
    for (size_t i = 0; i < queries.size(); ++i) {
        const Query& query = queries[i];
        IUnknown* real = query.object == proxy.Get() ? static_cast<IUnknown*>(realEx) : realDevice.Get();
        // Starts at 1, so a refusal that forgets to write null is noticed. `expected` stays null
        // unless the row expects success, which makes null the required output for the refused
        // rows.
        void* object = reinterpret_cast<void*>(1);
        void* expected = nullptr;
        EXPECT_EQ(query.object->QueryInterface(query.iid, &object), query.result) << i;
        if (query.result == S_OK) real->QueryInterface(query.iid, &expected);
        EXPECT_EQ(object, query.handedBack ? query.handedBack : expected) << i;
        // Each successful query came with a reference, one through the proxy and one from the real
        // object. Both are dropped, or the devices would outlive the test.
        if (object) static_cast<IUnknown*>(object)->Release();
        if (expected) static_cast<IUnknown*>(expected)->Release();
    }
    // With nowhere to put the answer, the proxy has to return E_POINTER and write nothing.
    EXPECT_EQ(device->QueryInterface(__uuidof(IDirect3DDevice9), nullptr), E_POINTER);

    // What the real objects hand back works through every slot of the Ex interface.
    ComPtr<IDirect3DDevice9Ex> deviceEx;
    ASSERT_EQ(device->QueryInterface(__uuidof(IDirect3DDevice9Ex),
                                     reinterpret_cast<void**>(deviceEx.GetAddressOf())),
              S_OK);
    ASSERT_FALSE(IsProxy(deviceEx.Get()));
    D3DDISPLAYMODEEX mode{};
    // The runtime checks this field, so it must hold the structure's size before GetDisplayModeEx
    // is called.
    mode.Size = sizeof mode;
    EXPECT_EQ(deviceEx->GetDisplayModeEx(0, &mode, nullptr), D3D_OK);
    // Zero beforehand, so the check for a positive value also shows that the call wrote something.
    UINT latency = 0;
    EXPECT_EQ(deviceEx->GetMaximumFrameLatency(&latency), D3D_OK);
    EXPECT_GT(latency, 0u);
}

TEST_F(Direct3D9Proxy, PlainDevicesAnswerNoExInterface) {
    ComPtr<IDirect3D9> proxy = NewProxy();
    ASSERT_TRUE(proxy);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window.handle());
    ComPtr<IDirect3DDevice9> device = CreateDevice(proxy.Get(), parameters);
    ASSERT_TRUE(device);
    // The casts give both pointers one type, which the braced list needs. The two loops make four
    // combinations, including interfaces that belong to the other kind of object.
    for (IUnknown* object : {static_cast<IUnknown*>(proxy.Get()), static_cast<IUnknown*>(device.Get())}) {
        for (const IID& iid : {__uuidof(IDirect3D9Ex), __uuidof(IDirect3DDevice9Ex)}) {
            void* answer = reinterpret_cast<void*>(1);
            EXPECT_EQ(object->QueryInterface(iid, &answer), E_NOINTERFACE);
            EXPECT_EQ(answer, nullptr);
        }
    }
}

// The hooking engine's refusal (here: no transaction is open) is shown with its code, and the
// shutdown then asks the engine for nothing: a failing detach would cancel the other hooks'.
TEST(Direct3D9Hook, RefusedAttachIsReportedAndLeavesNothingToDetach) {
    const Direct3DCreate9Function saved = realDirect3DCreate9;
    Settings settings;
    // Created before the attach, because a message box holds the calling thread until someone
    // answers it, and here that is the watcher.
    MessageBoxWatcher box(MODULE_CAPTION, IDOK);
    EXPECT_EQ(AttachDirect3D9Hook(&settings), ERROR_INVALID_OPERATION);
    EXPECT_TRUE(box.Seen());
    // ERROR_INVALID_OPERATION is 4317, which is 0x10dd in hexadecimal, so the text carries the
    // same code that the call returned.
    EXPECT_EQ(box.Text(), L"Failed to attach the Vantor module: 0x10dd");
    // After the refusal the variable must still hold the library's own export, so calls through it
    // keep reaching Direct3D. Both sides become void pointers because their function types differ.
    EXPECT_EQ(reinterpret_cast<void*>(realDirect3DCreate9),
              reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"d3d9.dll"), "Direct3DCreate9")));
    // No transaction is open at this point either, so a request to the engine would be refused
    // like the attach was. NO_ERROR therefore shows that none was made.
    EXPECT_EQ(DetachDirect3D9Hook(), NO_ERROR);
    realDirect3DCreate9 = saved;
}

} // namespace

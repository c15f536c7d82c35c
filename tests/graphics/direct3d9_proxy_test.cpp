// The Direct3D 9 proxies over Wine's real d3d9: what the IDirect3D9 proxy forwards, device
// creation (forced windowed mode, failures), the game's references and QueryInterface.
#include "base/startup_error.h"
#include "config/settings.h"
#include "games/message_box_watcher.h"
#include "graphics/d3d9_test_support.h"
#include "graphics/direct3d9_api_wrapper.h"
#include "graphics/direct3d9_hook.h"
#include "graphics/scene_recorder.h"
#include "hooking/hook_engine.h"
#include "input/game_input_lock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr DWORD VERTEX_PROCESSING = D3DCREATE_MIXED_VERTEXPROCESSING;

// The wrapper receives a pointer to `settings`, not a copy, and devices are made on `window`. Both
// are fixture members, so they outlive the proxies and devices that a test body holds in its local
// ComPtrs.
class Direct3D9Proxy : public testing::Test {
  protected:
    // The game's IDirect3D9: a proxy that takes over the reference to `real`.
    ComPtr<IDirect3D9> Proxy(IDirect3D9* real) {
        if (real == nullptr) return {};
        // The new wrapper starts out with the reference that came with `real`. Adopt takes that
        // one over without an AddRef; the ComPtr constructor would add another, and the object
        // would never be freed.
        return Adopt<IDirect3D9>(new Direct3D9APIWrapper(real, &settings));
    }
    ComPtr<IDirect3D9> NewProxy() { return Proxy(Direct3DCreate9(D3D_SDK_VERSION)); }

    ComPtr<IDirect3DDevice9> CreateDevice(IDirect3D9* direct3D, D3DPRESENT_PARAMETERS& parameters,
                                          HRESULT expected = D3D_OK) {
        ComPtr<IDirect3DDevice9> device;
        // `parameters` is taken by reference because tests look at what the proxy wrote back into
        // the caller's structure. The expectation does not stop the test, so callers check the
        // returned pointer themselves.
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
    ComPtr<IDirect3D9> real = Adopt(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(real);
    ComPtr<IDirect3D9> proxy = Proxy(real.Get());
    // Creation gave one reference, but both ComPtrs will release one: `real` directly and `proxy`
    // through the wrapper. The second reference has to exist before either of them goes out of
    // scope.
    real->AddRef(); // the proxy took over the creation's reference
    ASSERT_TRUE(IsProxy(proxy.Get()));

    using Call = std::function<std::string(IDirect3D9*)>;
    // Turns a whole structure into a string, so that one comparison covers each field. The cases
    // clear their structures first; otherwise bytes that the call leaves unwritten would differ at
    // random.
    const auto bytes = [](const auto& value) {
        return std::string(reinterpret_cast<const char*>(&value), sizeof value);
    };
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
             // The slash keeps neighbouring counts apart: without it, 1 and 23 would read the same
             // as 12 and 3.
             return std::to_string(d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8)) + "/" +
                    std::to_string(d->GetAdapterModeCount(0, D3DFMT_R5G6B5)) + "/" +
                    std::to_string(d->GetAdapterModeCount(3, D3DFMT_X8R8G8B8));
         }},
        {"EnumAdapterModes",
         [&](IDirect3D9* d) {
             D3DDISPLAYMODE first{}, last{};
             // Valid mode indices run from 0 to count - 1, so asking for `count` itself exercises
             // the refusal just past the end.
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
             // The first two calls differ only in the windowed flag, the second and third only in
             // the display format. An argument that is dropped or fixed to a constant can
             // therefore change one of the answers.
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
             // Starts at 0 so that a call which fails without writing gives the same text on both
             // sides. The second query passes null for the levels, which Direct3D allows, and the
             // proxy has to pass that on.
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
             // The second call exchanges the render-target and depth-stencil formats of the first,
             // so a proxy that swapped the two parameters would return the two results in the
             // wrong order.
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
             D3DCAPS9 caps{};
             return std::to_string(d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps)) + bytes(caps);
         }},
        {"GetAdapterMonitor",
         [](IDirect3D9* d) {
             return std::to_string(reinterpret_cast<uintptr_t>(d->GetAdapterMonitor(0))) + "/" +
                    std::to_string(reinterpret_cast<uintptr_t>(d->GetAdapterMonitor(5)));
         }},
    };
    // The real object is the yardstick, so no result is written down here and the test does not
    // depend on what the machine's adapter supports. The name tells which method differed.
    for (const auto& [name, call] : cases) EXPECT_EQ(call(proxy.Get()), call(real.Get())) << name;
}

TEST_F(Direct3D9Proxy, WithoutForcedWindowedModeTheRequestReachesTheDeviceUntouched) {
    ComPtr<IDirect3D9> proxy = NewProxy();
    ASSERT_TRUE(proxy);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window.handle());
    // Kept from before the creation, because CreateDevice may write into the structure. The size
    // and back-buffer count are not 0, so the runtime has no defaults to fill in and a difference
    // points to an override.
    const D3DPRESENT_PARAMETERS requested = parameters;
    ComPtr<IDirect3DDevice9> device = CreateDevice(proxy.Get(), parameters);
    ASSERT_TRUE(device);
    EXPECT_TRUE(IsProxy(device.Get()));
    ComPtr<IDirect3DDevice9> real = RealDeviceOf(device.Get());
    ASSERT_TRUE(real);
    EXPECT_FALSE(IsProxy(real.Get()));
    EXPECT_EQ(std::memcmp(&parameters, &requested, sizeof parameters), 0);
    // Read back from the swap chain, this is what the real device was made with. The caller's
    // structure alone could look untouched while other values were passed on.
    const D3DPRESENT_PARAMETERS presented = PresentedParameters(device.Get());
    EXPECT_EQ(presented.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(presented.SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(presented.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
}

// The game's own structure keeps the values it was created or reset with.
void ExpectWindowedOverride(const D3DPRESENT_PARAMETERS& parameters, const D3DPRESENT_PARAMETERS& requested) {
    // The next five fields are the forced ones. FullScreenParameters asks for a different value in
    // each (X8R8G8B8, flip, 60 Hz, full screen, immediate), so a field that was not overridden
    // fails here.
    EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(parameters.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(parameters.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(parameters.Windowed, TRUE);
    EXPECT_EQ(parameters.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));
    // The remaining fields have to come through as the game asked for them.
    EXPECT_EQ(parameters.BackBufferWidth, requested.BackBufferWidth);
    EXPECT_EQ(parameters.BackBufferHeight, requested.BackBufferHeight);
    EXPECT_EQ(parameters.BackBufferCount, requested.BackBufferCount);
    EXPECT_EQ(parameters.Flags, requested.Flags);
    EXPECT_EQ(parameters.hDeviceWindow, requested.hDeviceWindow);
}

TEST_F(Direct3D9Proxy, ForcedWindowedModeTurnsFullScreenRequestsWindowedAtCreationAndReset) {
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

    // The size differs from the 320 × 240 of the creation, so a reset that reused the earlier
    // parameters would show.
    D3DPRESENT_PARAMETERS again = FullScreenParameters(window.handle());
    again.BackBufferWidth = 200;
    again.BackBufferHeight = 150;
    const D3DPRESENT_PARAMETERS requestedAgain = again;
    ASSERT_EQ(device->Reset(&again), D3D_OK);
    ExpectWindowedOverride(again, requestedAgain);
    // Fetched again because the earlier copy describes the swap chain as it was before the reset.
    presented = PresentedParameters(device.Get());
    ExpectWindowedOverride(presented, requestedAgain);
}

TEST_F(Direct3D9Proxy, FailedCreationHandsBackTheFailureAndNoDevice) {
    ComPtr<IDirect3D9> real = Adopt(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(real);
    ComPtr<IDirect3D9> proxy = Proxy(real.Get());
    real->AddRef();
    // Creations every device refuses: on an adapter that does not exist, and with parameters no
    // device can take.
    struct Refused {
        UINT adapter;
        D3DPRESENT_PARAMETERS parameters;
    };
    // Adapter indices start at 0, so the count is the first index without an adapter: with one
    // adapter, index 1 is refused.
    const Refused noAdapter{real->GetAdapterCount(), WindowedParameters(window.handle())};
    const Refused impossible{0, Impossible(WindowedParameters(window.handle()))};
    for (Refused refused : {noAdapter, impossible}) {
        SCOPED_TRACE(refused.adapter);
        // Neither null nor a real pointer, so the comparison below can tell an output that was
        // cleared from one that was left alone. The proxy has to do whichever the real object
        // does.
        IDirect3DDevice9* throughReal = reinterpret_cast<IDirect3DDevice9*>(1);
        IDirect3DDevice9* throughProxy = reinterpret_cast<IDirect3DDevice9*>(1);
        D3DPRESENT_PARAMETERS parameters = refused.parameters;
        const HRESULT expected = real->CreateDevice(refused.adapter, D3DDEVTYPE_HAL, window.handle(),
                                                    VERTEX_PROCESSING, &parameters, &throughReal);
        // Must hold before the proxy is tried: had the real creation succeeded, throughReal would
        // be a live device and the comparison of the two outputs would mean nothing.
        ASSERT_TRUE(FAILED(expected));
        // A refused creation may still have changed the structure, so the proxy gets a fresh copy
        // of the same request.
        parameters = refused.parameters;
        EXPECT_EQ(proxy->CreateDevice(refused.adapter, D3DDEVTYPE_HAL, window.handle(), VERTEX_PROCESSING,
                                      &parameters, &throughProxy),
                  expected);
        EXPECT_EQ(throughProxy, throughReal);
    }
}

// Stands in for a runtime that cannot start, which Direct3DCreate9 reports by returning null.
IDirect3D9* WINAPI NoDirect3D(UINT) { return nullptr; }

TEST_F(Direct3D9Proxy, CreateHandsBackAProxyOrNothing) {
    const Direct3DCreate9Function saved = realDirect3DCreate9;
    // The hook function calls the runtime through this pointer, so setting it is enough to run the
    // hook without attaching anything. The pointer is shared by the whole process and is put back
    // at the end.
    realDirect3DCreate9 = &Direct3DCreate9;
    ComPtr<IDirect3D9> direct3D = Adopt(HookedDirect3DCreate9(D3D_SDK_VERSION));
    EXPECT_TRUE(IsProxy(direct3D.Get()));
    EXPECT_GT(direct3D->GetAdapterCount(), 0u);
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
    // Raw pointers, because the test checks what each single Release returns; a ComPtr would
    // release on its own and hide the number.
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(
        proxy->CreateDevice(0, D3DDEVTYPE_HAL, window.handle(), VERTEX_PROCESSING, &parameters, &device),
        D3D_OK);
    // RealDeviceOf returns one counted reference, and Detach leaves it to the test, which gives it
    // back in the last line.
    IDirect3DDevice9* real = RealDeviceOf(device).Detach(); // the test's own reference
    const auto realCount = [real] {
        real->AddRef();
        return real->Release();
    };
    // Includes the test's reference and the game's. As the game's last Release is expected to
    // leave 1, `start` is 2 and the count goes 3, 4, 3, 2, 1 and finally 0.
    const ULONG start = realCount();

    EXPECT_EQ(device->AddRef(), start + 1);
    IDirect3DDevice9* queried = nullptr;
    ASSERT_EQ(device->QueryInterface(__uuidof(IDirect3DDevice9), reinterpret_cast<void**>(&queried)), S_OK);
    EXPECT_EQ(queried, device);
    // AddRef and QueryInterface on the proxy each have to add one reference to the real device,
    // not to a counter of the proxy's own.
    EXPECT_EQ(realCount(), start + 2);
    EXPECT_EQ(device->Release(), start + 1);
    EXPECT_EQ(queried->Release(), start);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // The game's last reference: only the test's own is left on the real device.
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(real->Release(), 0u);
}

ULONG CountOf(IUnknown* object) {
    // On a proxy this goes through the proxy's own AddRef and Release, so it gives the count that
    // the game would see.
    object->AddRef();
    return object->Release();
}

// The Direct3D object a device hands back is the proxy that made it, with the real object's
// counts, and a device made through it is a proxy too. The game may let go of its Direct3D
// proxy while its device lives: the device hands back the same proxy again.
TEST_F(Direct3D9Proxy, GetDirect3DHandsBackTheProxy) {
    IDirect3D9* real = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(real, nullptr);
    real->AddRef(); // the test's own reference
    IDirect3D9* proxy = new Direct3D9APIWrapper(real, &settings);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window.handle());
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(
        proxy->CreateDevice(0, D3DDEVTYPE_HAL, window.handle(), VERTEX_PROCESSING, &parameters, &device),
        D3D_OK);
    // Taken after the device was made, as the device holds a reference too. With the test's, the
    // game's and the device's, `start` is 3; the checks below then expect 4, 3, 2, 2 and, after
    // the device has gone, 0 once the test's own is released.
    const ULONG start = CountOf(real);

    IDirect3D9* handed = nullptr;
    ASSERT_EQ(device->GetDirect3D(&handed), D3D_OK);
    EXPECT_EQ(handed, proxy);
    EXPECT_EQ(CountOf(real), start + 1);
    D3DPRESENT_PARAMETERS again = WindowedParameters(window.handle());
    ComPtr<IDirect3DDevice9> other = CreateDevice(handed, again);
    EXPECT_TRUE(IsProxy(other.Get()));
    // This device also refers to the Direct3D object, so it has to go before the next Release is
    // compared with `start`.
    other.Reset();
    EXPECT_EQ(handed->Release(), start);

    // The game's last own reference: the test's and the device's are left.
    EXPECT_EQ(proxy->Release(), start - 1);
    // The game holds no reference to the Direct3D proxy at this point. The device still has to
    // hand back the same address, and the call after it shows that the proxy still forwards.
    ASSERT_EQ(device->GetDirect3D(&handed), D3D_OK);
    EXPECT_EQ(handed, proxy);
    EXPECT_EQ(handed->GetAdapterCount(), real->GetAdapterCount());
    EXPECT_EQ(handed->Release(), start - 1);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(real->Release(), 0u);
}

// One proxy per real swap chain while the game holds it, with the real swap chain's counts;
// its GetDevice hands back the device proxy. The game may let go of its device while it keeps
// the swap chain: the swap chain hands back the same device proxy, which works again, and the
// real objects go with the game's last references.
TEST_F(Direct3D9Proxy, SwapChainProxiesCountAsTheRealOnesAndHandBackTheDeviceProxy) {
    ComPtr<IDirect3D9> direct3D = NewProxy();
    ASSERT_TRUE(direct3D);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window.handle());
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(
        direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window.handle(), VERTEX_PROCESSING, &parameters, &device),
        D3D_OK);
    // These direct references let the test read the real counts throughout and check at the end
    // that nothing else is left holding the objects.
    IDirect3DDevice9* realDevice = RealDeviceOf(device).Detach(); // the test's own references
    IDirect3DSwapChain9* realChain = nullptr;
    ASSERT_EQ(realDevice->GetSwapChain(0, &realChain), D3D_OK);

    IDirect3DSwapChain9* chain = nullptr;
    IDirect3DSwapChain9* again = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), D3D_OK);
    EXPECT_TRUE(IsProxy(chain));
    // A second request must give the same proxy, since a game may compare the pointers, and must
    // count as one more reference.
    ASSERT_EQ(device->GetSwapChain(0, &again), D3D_OK);
    EXPECT_EQ(again, chain);
    const ULONG chainCount = CountOf(realChain);
    EXPECT_EQ(CountOf(chain), chainCount);
    EXPECT_EQ(again->Release(), chainCount - 1);
    D3DPRESENT_PARAMETERS presented{};
    EXPECT_EQ(chain->GetPresentParameters(&presented), D3D_OK);
    EXPECT_EQ(presented.BackBufferWidth, parameters.BackBufferWidth);

    // Measured on the real device while the swap chain proxy is alive, so whatever that one holds
    // is already included and only the GetDevice call can add to it.
    const ULONG deviceCount = CountOf(realDevice);
    IDirect3DDevice9* fromChain = nullptr;
    ASSERT_EQ(chain->GetDevice(&fromChain), D3D_OK);
    EXPECT_EQ(fromChain, device);
    EXPECT_EQ(CountOf(device), deviceCount + 1);
    EXPECT_EQ(fromChain->Release(), deviceCount);

    // The game's device goes first; its swap chain stays, and so does the real device.
    EXPECT_GT(device->Release(), 0u);
    // The game has given up its device, yet the address must not change: the swap chain has to
    // lead back to the same proxy, and that proxy has to lead back to the same swap chain.
    ASSERT_EQ(chain->GetDevice(&fromChain), D3D_OK);
    EXPECT_EQ(fromChain, device);
    EXPECT_EQ(fromChain->TestCooperativeLevel(), D3D_OK);
    IDirect3DSwapChain9* fromDevice = nullptr;
    ASSERT_EQ(fromChain->GetSwapChain(0, &fromDevice), D3D_OK);
    EXPECT_EQ(fromDevice, chain);
    fromDevice->Release();
    // Still above 0, because the test's own reference to the real device remains.
    EXPECT_GT(fromChain->Release(), 0u);

    EXPECT_EQ(chain->Release(), 1u); // the test's own
    // The test's swap chain reference goes first. The device's final 0 then proves that neither
    // proxy has kept a reference to it.
    EXPECT_EQ(realChain->Release(), 0u);
    EXPECT_EQ(realDevice->Release(), 0u);
}

// An additional swap chain is a proxy too: its GetDevice hands back the device proxy.
TEST_F(Direct3D9Proxy, AdditionalSwapChainsHandBackTheDeviceProxy) {
    ComPtr<IDirect3D9> direct3D = NewProxy();
    ASSERT_TRUE(direct3D);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window.handle());
    ComPtr<IDirect3DDevice9> device = CreateDevice(direct3D.Get(), parameters);
    ASSERT_TRUE(device);
    D3DPRESENT_PARAMETERS additional = WindowedParameters(window.handle());
    // Declared after the device, so both swap chains are released before it when the test ends.
    ComPtr<IDirect3DSwapChain9> swapChain, implicit;
    ASSERT_EQ(device->CreateAdditionalSwapChain(&additional, &swapChain), D3D_OK);
    EXPECT_TRUE(IsProxy(swapChain.Get()));
    ASSERT_EQ(device->GetSwapChain(0, &implicit), D3D_OK);
    // The proxy for swap chain 0 must not be handed out for the additional one, nor the other way
    // round.
    EXPECT_NE(implicit.Get(), swapChain.Get());
    ComPtr<IDirect3DDevice9> fromChain;
    ASSERT_EQ(swapChain->GetDevice(&fromChain), D3D_OK);
    EXPECT_EQ(fromChain.Get(), device.Get());
    EXPECT_EQ(swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
}

IDirect3D9* WINAPI CreateThroughTheExEntry(UINT sdkVersion) {
    IDirect3D9Ex* made = nullptr;
    // The hook returns an Ex object, which converts to its base interface. The outer hook
    // therefore receives a pointer that is already a proxy, which is the situation the next test
    // needs.
    return SUCCEEDED(HookedDirect3DCreate9Ex(sdkVersion, &made)) ? made : nullptr;
}

// A d3d9.dll whose Direct3DCreate9 makes its object through its own Direct3DCreate9Ex (both
// hooked) hands the game one proxy: its device draws the menu once a frame.
TEST_F(Direct3D9Proxy, OneEntryThroughTheOtherHandsOutOneProxy) {
    const Direct3DCreate9Function saved = realDirect3DCreate9;
    const Direct3DCreate9ExFunction savedEx = realDirect3DCreate9Ex;
    realDirect3DCreate9 = &CreateThroughTheExEntry;
    realDirect3DCreate9Ex = &Direct3DCreate9Ex;
    ComPtr<IDirect3D9> direct3D = Adopt(HookedDirect3DCreate9(D3D_SDK_VERSION));
    // Restored before the first ASSERT, which would leave the test on failure and pass the
    // replaced pointers on to later tests.
    realDirect3DCreate9 = saved;
    realDirect3DCreate9Ex = savedEx;
    ASSERT_TRUE(IsProxy(direct3D.Get()));
    auto adapter = std::make_unique<TestAdapter>();
    // Done before the move below, after which `adapter` is null and the adapter belongs to the
    // global.
    adapter->OnKeyDown(VK_F1);
    const ActiveAdapter active(std::move(adapter));
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window.handle());
    ComPtr<IDirect3DDevice9> device = CreateDevice(direct3D.Get(), parameters);
    ASSERT_TRUE(device);
    // Attached to the real device, so it sees what reaches that device from however many proxies
    // lie above it.
    SceneRecorder recorder(RealDeviceOf(device.Get()).Get());
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // A second wrapper around the first would draw in its own Present as well, and both counts
    // would be 2.
    EXPECT_EQ(SceneRecorder::Seen().scenesBegun, 1);
    EXPECT_EQ(SceneRecorder::Seen().stateBlocksMade, 1);
    // Leaves the game's input unlocked for the tests that follow.
    SetGameInputLocked(false);
}

TEST_F(Direct3D9Proxy, Direct3DReferencesAreTheGamesToo) {
    IDirect3D9* real = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(real, nullptr);
    real->AddRef(); // the test's own reference
    IDirect3D9* proxy = new Direct3D9APIWrapper(real, &settings);
    // Creation gave 1 and the test added 1, so this AddRef makes 3. The query raises it to 4, and
    // the four releases then leave 3, 2, 1 and 0.
    EXPECT_EQ(proxy->AddRef(), 3u);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(proxy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, proxy);
    EXPECT_EQ(unknown->Release(), 3u);
    EXPECT_EQ(proxy->Release(), 2u);
    EXPECT_EQ(proxy->Release(), 1u);
    EXPECT_EQ(real->Release(), 0u);
}

// Direct3DCreate9Ex hands out the Ex proxy; it and the devices it makes (with CreateDevice or
// CreateDeviceEx) answer for their Ex interfaces with themselves, as the real objects answer,
// and for other interfaces as the real objects do. The Ex methods work through every slot.
TEST_F(Direct3D9Proxy, ExObjectsAnswerForTheirExInterfacesWithTheProxy) {
    const Direct3DCreate9ExFunction saved = realDirect3DCreate9Ex;
    realDirect3DCreate9Ex = &Direct3DCreate9Ex;
    IDirect3D9Ex* created = nullptr;
    ASSERT_EQ(HookedDirect3DCreate9Ex(D3D_SDK_VERSION, &created), S_OK);
    realDirect3DCreate9Ex = saved;
    ComPtr<IDirect3D9Ex> proxy = Adopt(created);
    ASSERT_TRUE(IsProxy(proxy.Get()));
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window.handle());
    // Made with the plain CreateDevice on purpose: an Ex object's device answers for the Ex
    // interface whichever of the two methods made it, and the table below checks this.
    ComPtr<IDirect3DDevice9> device = CreateDevice(proxy.Get(), parameters);
    ASSERT_TRUE(device);
    ComPtr<IDirect3DDevice9Ex> deviceEx;
    D3DPRESENT_PARAMETERS parametersEx = WindowedParameters(window.handle());
    ASSERT_EQ(proxy->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window.handle(), VERTEX_PROCESSING,
                                    &parametersEx, nullptr, &deviceEx),
              D3D_OK);
    ASSERT_TRUE(IsProxy(deviceEx.Get()));
    ComPtr<IDirect3DSwapChain9> swapChain;
    ASSERT_EQ(deviceEx->GetSwapChain(0, &swapChain), D3D_OK);

    struct Query {
        IUnknown* object;
        IID iid;
        HRESULT result;
        bool proxy; // the object itself, or the real object's own answer
    };
    // Rows marked true must return the very pointer that was asked, which shows that no unwrapped
    // object leaks out through QueryInterface. The others ask for an interface of a different kind
    // of object and must fail with a null output.
    const std::vector<Query> queries = {
        {proxy.Get(), __uuidof(IDirect3D9), S_OK, true},
        {proxy.Get(), IID_IUnknown, S_OK, true},
        {proxy.Get(), __uuidof(IDirect3D9Ex), S_OK, true},
        {proxy.Get(), __uuidof(IDirect3DDevice9), E_NOINTERFACE, false},
        {device.Get(), __uuidof(IDirect3DDevice9), S_OK, true},
        {device.Get(), IID_IUnknown, S_OK, true},
        {device.Get(), __uuidof(IDirect3DDevice9Ex), S_OK, true},
        {device.Get(), __uuidof(IDirect3DTexture9), E_NOINTERFACE, false},
        {deviceEx.Get(), __uuidof(IDirect3DDevice9), S_OK, true},
        {deviceEx.Get(), __uuidof(IDirect3DDevice9Ex), S_OK, true},
        {swapChain.Get(), __uuidof(IDirect3DSwapChain9), S_OK, true},
        {swapChain.Get(), __uuidof(IDirect3DSwapChain9Ex), S_OK, true},
        {swapChain.Get(), __uuidof(IDirect3DDevice9), E_NOINTERFACE, false},
    };
    for (size_t i = 0; i < queries.size(); ++i) {
        const Query& query = queries[i];
        // A value other than null, so that the check below notices a failed query that leaves the
        // output unwritten.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(query.object->QueryInterface(query.iid, &object), query.result) << i;
        EXPECT_EQ(object, query.proxy ? query.object : nullptr) << i;
        // A successful query adds a reference, which is given back here so that the objects can
        // still be freed at the end.
        if (object) static_cast<IUnknown*>(object)->Release();
    }
    EXPECT_EQ(device->QueryInterface(__uuidof(IDirect3DDevice9), nullptr), E_POINTER);

    D3DDISPLAYMODEEX mode{};
    // The Ex calls check the Size field to learn which structure they were given, so it must be
    // set before the call.
    mode.Size = sizeof mode;
    EXPECT_EQ(deviceEx->GetDisplayModeEx(0, &mode, nullptr), D3D_OK);
    UINT latency = 0;
    EXPECT_EQ(deviceEx->GetMaximumFrameLatency(&latency), D3D_OK);
    EXPECT_GT(latency, 0u);
    // This structure begins with its size too. The calls in this group use methods that come after
    // those of the base interfaces, so a proxy with its methods in the wrong order would fail or
    // return nonsense.
    D3DDISPLAYMODEFILTER filter{sizeof filter, D3DFMT_X8R8G8B8, D3DSCANLINEORDERING_PROGRESSIVE};
    EXPECT_GT(proxy->GetAdapterModeCountEx(0, &filter), 0u);
    LUID luid{};
    EXPECT_EQ(proxy->GetAdapterLUID(0, &luid), D3D_OK);
    ComPtr<IDirect3DSwapChain9Ex> swapChainEx;
    // As goes through QueryInterface, so the call below runs on the pointer that the proxy hands
    // out for its Ex interface.
    ASSERT_EQ(swapChain.As(&swapChainEx), S_OK);
    UINT presents = 0;
    EXPECT_EQ(swapChainEx->GetLastPresentCount(&presents), D3D_OK);
}

TEST_F(Direct3D9Proxy, PlainDevicesAnswerNoExInterface) {
    ComPtr<IDirect3D9> proxy = NewProxy();
    ASSERT_TRUE(proxy);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window.handle());
    ComPtr<IDirect3DDevice9> device = CreateDevice(proxy.Get(), parameters);
    ASSERT_TRUE(device);
    // Both objects are asked for both Ex interfaces, which makes four queries. Claiming one
    // without a real Ex object behind it would let the game call methods that the real object does
    // not have.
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
    // Has to exist before the attach, because the failure is shown in a message box during that
    // call.
    MessageBoxWatcher box(MODULE_CAPTION, IDOK);
    const Direct3D9HookResults results = AttachDirect3D9Hook(&settings);
    EXPECT_EQ(results.create9, ERROR_INVALID_OPERATION);
    EXPECT_EQ(results.create9Ex, ERROR_INVALID_OPERATION);
    EXPECT_TRUE(box.Seen());
    // The code is the Windows error in hexadecimal: ERROR_INVALID_OPERATION is 4317, which is
    // 0x10dd.
    EXPECT_EQ(box.Text(), L"Failed to attach the Vantor module: 0x10dd");
    // After the refusal the pointer must still be the function that d3d9.dll exports, so that
    // calls through it reach the runtime.
    EXPECT_EQ(reinterpret_cast<void*>(realDirect3DCreate9),
              reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"d3d9.dll"), "Direct3DCreate9")));
    // No transaction is open here either, so a detach that did ask the engine would get an error;
    // NO_ERROR shows that it did not ask.
    EXPECT_EQ(DetachDirect3D9Hook(), NO_ERROR);
    realDirect3DCreate9 = saved;
}

} // namespace

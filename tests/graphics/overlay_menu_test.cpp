// The overlay menu in the frames the game presents through the device proxy, over Wine's real
// d3d9: nothing while hidden, the menu and the centre text while shown, across resets, and
// while the window's thread changes the list under a presenting thread.
#include "config/settings.h"
#include "graphics/d3d9_test_device.h"
#include "graphics/d3d9_test_support.h"
#include "graphics/direct3d9_hook.h"
#include "graphics/direct3d9ex_api_wrapper.h"
#include "graphics/method_patch.h"
#include "graphics/overlay_font.h"
#include "graphics/scene_recorder.h"
#include "graphics/strict_reset.h"
#include "input/game_input_lock.h"
#include "menu/menu_screen.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace {

constexpr UINT WIDTH = 1280;
constexpr UINT HEIGHT = 720;
constexpr char WINDOW_CLASS[] = "VantorOverlayMenuTest";

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD VERTEX_FORMAT = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// ps_1_1: tex t0; mul r0, t0, v0
constexpr DWORD PIXEL_SHADER[] = {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000005,
                                  0x800F0000, 0xB0E40000, 0x90E40000, 0x0000FFFF};

// A window whose client area is the back buffer's size, so the centre text is centred in both.
HWND CreateGameWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = WINDOW_CLASS;
    RegisterClassA(&windowClass);
    RECT frame{0, 0, WIDTH, HEIGHT};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowA(WINDOW_CLASS, "overlay menu test", WS_OVERLAPPEDWINDOW, 0, 0,
                         frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

D3DPRESENT_PARAMETERS GameParameters(HWND window) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = WIDTH;
    parameters.BackBufferHeight = HEIGHT;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

// Whether any pixel inside `area` differs between the two frames.
bool Differs(const Pixels& one, const Pixels& other, RECT area) {
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
            if (one.At(x, y) != other.At(x, y)) return true;
    return false;
}

const RECT TOP_LEFT{0, 0, 200, 120};
const RECT CENTRE{WIDTH / 2 - 40, HEIGHT / 2 - 20, WIDTH / 2 + 40, HEIGHT / 2 + 20};
// Inside the fixed notice, right of the browsing menu's box.
const RECT NOTICE_RIGHT{WIDTH / 2 + 60, HEIGHT / 2 - 20, WIDTH / 2 + 140, HEIGHT / 2 + 20};
const RECT BOTTOM_RIGHT{WIDTH - 100, HEIGHT - 60, WIDTH, HEIGHT};

class OverlayMenu : public testing::Test {
  protected:
    void SetUp() override {
        auto owned = std::make_unique<TestAdapter>();
        adapter = owned.get();
        active = std::make_unique<ActiveAdapter>(std::move(owned));
        window = CreateGameWindow();
        ASSERT_NE(window, nullptr);
        IDirect3D9* created = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(created, nullptr);
        direct3D = Adopt<IDirect3D9>(new Direct3D9APIWrapper(created, &settings));
        D3DPRESENT_PARAMETERS parameters = GameParameters(window);
        ASSERT_EQ(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                         &parameters, &device),
                  D3D_OK);
        ASSERT_TRUE(IsProxy(device.Get()));
        real = RealDeviceOf(device.Get());
        CreateSceneResources();
        SetSceneStates();
    }

    void TearDown() override {
        sceneVertices.Reset();
        sceneShader.Reset();
        sceneTexture.Reset();
        real.Reset();
        device.Reset();
        direct3D.Reset();
        if (window != nullptr) DestroyWindow(window);
        active.reset();
        SetGameInputLocked(false);
    }

    // The game's resources: a shaded, textured triangle over the screen in a vertex buffer of
    // its own, a pixel shader, and a texture of stripes.
    void CreateSceneResources() {
        const float w = WIDTH, h = HEIGHT;
        // Counter-clockwise on the screen: kept by clockwise culling.
        const std::array<Vertex, 3> triangle{{{0, h, 0, 1, 0xFFFF0000, 0, 1},
                                              {w, h, 0, 1, 0xFF0000FF, 1, 1},
                                              {w / 2, 0, 0, 1, 0xFF00FF00, 0.5f, 0}}};
        void* data = nullptr;
        ASSERT_EQ(real->CreateVertexBuffer(sizeof triangle, D3DUSAGE_WRITEONLY, VERTEX_FORMAT,
                                           D3DPOOL_MANAGED, &sceneVertices, nullptr),
                  D3D_OK);
        ASSERT_EQ(sceneVertices->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, triangle.data(), sizeof triangle);
        sceneVertices->Unlock();
        ASSERT_EQ(real->CreatePixelShader(PIXEL_SHADER, &sceneShader), D3D_OK);
        ASSERT_EQ(real->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &sceneTexture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(sceneTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 8; ++y) {
            auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < 8; ++x) row[x] = x % 2 ? 0xFFFFFFFF : 0xFF808080;
        }
        sceneTexture->UnlockRect(0);
    }

    // As a game does: its states are set once, and every frame relies on them.
    void SetSceneStates() {
        real->SetRenderState(D3DRS_LIGHTING, FALSE);
        real->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        real->SetRenderState(D3DRS_ZENABLE, FALSE);
        real->SetTexture(0, sceneTexture.Get());
        real->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        real->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        real->SetPixelShader(sceneShader.Get());
        real->SetFVF(VERTEX_FORMAT);
        real->SetStreamSource(0, sceneVertices.Get(), 0, sizeof(Vertex));
    }

    // A frame of the game's scene (its triangle over a cleared background), drawn through
    // `drawer` and presented by `present`, as the real device's Present gets it.
    Pixels Frame(const std::function<void()>& present, IDirect3DDevice9* drawer = nullptr) {
        if (drawer == nullptr) drawer = real.Get();
        drawer->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
        if (SUCCEEDED(drawer->BeginScene())) {
            drawer->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
            drawer->EndScene();
        }
        return ReadAsPresented(real.Get(), present);
    }
    Pixels Frame(IDirect3DDevice9* presenter) {
        return Frame(
            [presenter] { EXPECT_EQ(presenter->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); });
    }
    // `presenter`'s Present of what the back buffer holds.
    Pixels Presented(IDirect3DDevice9* presenter) {
        return ReadAsPresented(real.Get(), [presenter] {
            EXPECT_EQ(presenter->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        });
    }
    Pixels WithoutModule() { return Frame(real.Get()); }
    Pixels WithModule() { return Frame(device.Get()); }

    Settings settings;
    TestAdapter* adapter = nullptr;
    std::unique_ptr<ActiveAdapter> active;
    HWND window = nullptr;
    ComPtr<IDirect3D9> direct3D;
    ComPtr<IDirect3DDevice9> device;
    ComPtr<IDirect3DDevice9> real;
    ComPtr<IDirect3DVertexBuffer9> sceneVertices;
    ComPtr<IDirect3DPixelShader9> sceneShader;
    ComPtr<IDirect3DTexture9> sceneTexture;
};

// Hidden, the menu leaves the frames as they are without the module, and the game's state is
// not asked; shown, it draws the menu in the top-left corner and the centre text in the
// middle, with the selected entry in free roam and the fixed notice elsewhere; hidden again,
// the frames are the game's own again, pixel for pixel.
TEST_F(OverlayMenu, ShownOnlyWhileEnabled) {
    adapter->positions = {GamePosition{1, 2, 3, 4, "Docks"}};
    const Pixels game = WithoutModule();
    ASSERT_EQ(game.width, WIDTH);
    EXPECT_EQ(WithModule(), game);
    EXPECT_EQ(adapter->gameStateReads, 0);

    ASSERT_TRUE(adapter->OnKeyDown(VK_F1));
    const Pixels freeRoam = WithModule();
    EXPECT_TRUE(Differs(freeRoam, game, TOP_LEFT));
    EXPECT_TRUE(Differs(freeRoam, game, CENTRE));
    EXPECT_FALSE(Differs(freeRoam, game, BOTTOM_RIGHT));
    EXPECT_GT(adapter->gameStateReads, 0);

    adapter->gameState = 3; // the front end
    const Pixels frontEnd = WithModule();
    EXPECT_TRUE(Differs(frontEnd, game, CENTRE));
    EXPECT_TRUE(Differs(frontEnd, freeRoam, CENTRE));
    EXPECT_FALSE(Differs(frontEnd, freeRoam, TOP_LEFT));
    // Naming does not bring the name prompt into the centre while teleport is unavailable.
    ASSERT_TRUE(adapter->OnKeyDown(VK_F9));
    ASSERT_TRUE(adapter->nameEntryActive);
    const Pixels naming = WithModule();
    EXPECT_TRUE(Differs(naming, frontEnd, TOP_LEFT));
    EXPECT_TRUE(Differs(naming, game, NOTICE_RIGHT));
    EXPECT_FALSE(Differs(naming, frontEnd, NOTICE_RIGHT));

    ASSERT_TRUE(adapter->OnKeyDown(VK_F1));
    EXPECT_EQ(WithModule(), game);
    EXPECT_EQ(WithoutModule(), game);
}

constexpr int CREATE_TEXTURE_SLOT = 23;
using CreateTextureMethod = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, UINT, UINT, UINT, DWORD, D3DFORMAT,
                                                        D3DPOOL, IDirect3DTexture9**, HANDLE*);
CreateTextureMethod realCreateTexture = nullptr;
int texturesCreated = 0;

HRESULT STDMETHODCALLTYPE CountCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels,
                                             DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                             IDirect3DTexture9** texture, HANDLE* shared) {
    ++texturesCreated;
    return realCreateTexture(device, width, height, levels, usage, format, pool, texture, shared);
}

// The fonts' default-pool resources go before a reset and come back after a successful one,
// their atlases stay: the menu is drawn as before. A failed reset leaves the frames without
// the menu until a reset succeeds.
TEST_F(OverlayMenu, ResetKeepsTheMenuDrawn) {
    const Pixels game = WithoutModule();
    adapter->OnKeyDown(VK_F1);
    const Pixels shown = WithModule();
    ASSERT_TRUE(Differs(shown, game, TOP_LEFT));

    // The atlases are managed textures: they survive the reset, which makes none again.
    D3DPRESENT_PARAMETERS parameters = GameParameters(window);
    texturesCreated = 0;
    {
        const MethodPatch patch(real.Get(), CREATE_TEXTURE_SLOT,
                                reinterpret_cast<void*>(&CountCreateTexture));
        realCreateTexture = patch.Original<CreateTextureMethod>();
        ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    }
    EXPECT_EQ(texturesCreated, 0);
    SetSceneStates();
    EXPECT_EQ(WithModule(), shown);

    // A reset that no device can make. A device may be lost after a failed reset, and its frames
    // are then not shown: what is seen is that the module draws nothing into them.
    D3DPRESENT_PARAMETERS refused = Impossible(GameParameters(window));
    ASSERT_TRUE(FAILED(device->Reset(&refused)));
    {
        SceneRecorder recorder(real.Get());
        device->Present(nullptr, nullptr, nullptr, nullptr);
        const SceneRecorder::Counts& seen = SceneRecorder::Seen();
        EXPECT_EQ(seen.scenesBegun + seen.beginsRefused, 0);
        EXPECT_EQ(seen.drawsInScene + seen.drawsOutsideScene, 0);
    }

    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    SetSceneStates();
    EXPECT_EQ(WithModule(), shown);
}

// At Present the game has ended its scene: the menu's draws happen in one scene of its own,
// ended before the frame is presented, with one hand-back of the game's state for both fonts.
TEST_F(OverlayMenu, DrawsInOneSceneOfItsOwn) {
    adapter->OnKeyDown(VK_F1);
    SceneRecorder recorder(real.Get());
    WithModule();
    const SceneRecorder::Counts& seen = SceneRecorder::Seen();
    EXPECT_EQ(seen.scenesBegun, 2); // the game's and the menu's
    EXPECT_EQ(seen.scenesEnded, 2);
    EXPECT_EQ(seen.beginsRefused, 0);
    EXPECT_EQ(seen.drawsInScene, 5); // the game's triangle, a box and the glyphs per font
    EXPECT_EQ(seen.drawsOutsideScene, 0);
    EXPECT_EQ(seen.stateBlocksMade, 1);
}

// A game that sets its states once (or once per reset) and skips calls it believes
// redundant: a textured, shaded scene with anisotropic filtering, its own vertex buffer and
// format, blending, culling, a scissor rectangle and a half-screen viewport. Frame after
// frame with the menu shown, every one of them reads back as the game set it, and the menu
// is drawn whole, as over the same background without those states.
TEST_F(OverlayMenu, StateCachingGameKeepsItsStates) {
    ComPtr<IDirect3DSurface9> backBuffer;
    ASSERT_EQ(real->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    constexpr D3DCOLOR BACKGROUND = 0xFF203040;
    // The game's frame: a filled background, its triangle (clipped to its scissor rectangle).
    const auto frame = [&](bool drawScene) {
        real->ColorFill(backBuffer.Get(), nullptr, BACKGROUND);
        if (drawScene && SUCCEEDED(real->BeginScene())) {
            real->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
            real->EndScene();
        }
        return Presented(device.Get());
    };
    adapter->positions = {GamePosition{1, 2, 3, 4, "Docks"}};
    adapter->OnKeyDown(VK_F1);
    const Pixels menu = frame(false);
    ASSERT_EQ(menu.width, WIDTH);

    struct RenderState {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const RenderState renderStates[] = {
        {D3DRS_ALPHABLENDENABLE, TRUE},  {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ONE},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD}, {D3DRS_CULLMODE, D3DCULL_CW},   {D3DRS_SCISSORTESTENABLE, TRUE},
        {D3DRS_ALPHATESTENABLE, FALSE},  {D3DRS_ZENABLE, D3DZB_FALSE},   {D3DRS_COLORWRITEENABLE, 0x0F},
    };
    const RECT scissor = BOTTOM_RIGHT;
    const D3DVIEWPORT9 halfScreen{0, HEIGHT / 2, WIDTH, HEIGHT / 2, 0.0f, 1.0f};
    for (const RenderState& s : renderStates) real->SetRenderState(s.state, s.value);
    real->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    real->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
    real->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 8);
    real->SetScissorRect(&scissor);
    real->SetViewport(&halfScreen);

    for (int frameNumber = 0; frameNumber < 3; ++frameNumber) {
        SCOPED_TRACE(frameNumber);
        const Pixels pixels = frame(true);
        ASSERT_EQ(pixels.width, WIDTH);
        EXPECT_FALSE(Differs(pixels, menu, TOP_LEFT));
        EXPECT_FALSE(Differs(pixels, menu, CENTRE));
        EXPECT_TRUE(Differs(pixels, menu, BOTTOM_RIGHT)); // the game's own triangle

        for (const RenderState& s : renderStates) {
            DWORD value = 0;
            real->GetRenderState(s.state, &value);
            EXPECT_EQ(value, s.value) << "render state " << s.state;
        }
        DWORD minFilter = 0, magFilter = 0, anisotropy = 0, fvf = 0;
        real->GetSamplerState(0, D3DSAMP_MINFILTER, &minFilter);
        real->GetSamplerState(0, D3DSAMP_MAGFILTER, &magFilter);
        real->GetSamplerState(0, D3DSAMP_MAXANISOTROPY, &anisotropy);
        EXPECT_EQ(minFilter, D3DTEXF_ANISOTROPIC);
        EXPECT_EQ(magFilter, D3DTEXF_ANISOTROPIC);
        EXPECT_EQ(anisotropy, 8u);
        ComPtr<IDirect3DBaseTexture9> texture;
        ComPtr<IDirect3DPixelShader9> shader;
        ComPtr<IDirect3DVertexBuffer9> vertices;
        UINT offset = 1, stride = 0;
        real->GetTexture(0, &texture);
        real->GetPixelShader(&shader);
        real->GetStreamSource(0, &vertices, &offset, &stride);
        real->GetFVF(&fvf);
        EXPECT_EQ(texture.Get(), sceneTexture.Get());
        EXPECT_EQ(shader.Get(), sceneShader.Get());
        EXPECT_EQ(vertices.Get(), sceneVertices.Get());
        EXPECT_EQ(offset, 0u);
        EXPECT_EQ(stride, sizeof(Vertex));
        EXPECT_EQ(fvf, VERTEX_FORMAT);
        RECT readScissor{};
        D3DVIEWPORT9 viewport{};
        real->GetScissorRect(&readScissor);
        real->GetViewport(&viewport);
        EXPECT_TRUE(EqualRect(&readScissor, &scissor));
        EXPECT_EQ(std::memcmp(&viewport, &halfScreen, sizeof viewport), 0);
    }
}

// A game that presents through its swap chain (GetSwapChain(0)) has the menu in its frames as
// through the device, from the first frame it draws through the device proxy. One that
// presents each frame through both draws the menu into it once, wherever it draws its frames.
TEST_F(OverlayMenu, SwapChainPresentsShowTheMenuOnceAFrame) {
    adapter->positions = {GamePosition{1, 2, 3, 4, "Docks"}};
    adapter->OnKeyDown(VK_F1);
    const Pixels throughDevice = WithModule();
    ComPtr<IDirect3DSwapChain9> swapChain;
    ASSERT_EQ(device->GetSwapChain(0, &swapChain), D3D_OK);
    const auto presentSwapChain = [&] {
        EXPECT_EQ(swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
    };
    EXPECT_EQ(Frame(presentSwapChain, device.Get()), throughDevice);
    EXPECT_EQ(Frame(presentSwapChain), throughDevice);

    SceneRecorder recorder(real.Get());
    for (IDirect3DDevice9* drawer : {real.Get(), device.Get()}) {
        SceneRecorder::Clear();
        const Pixels both = Frame(
            [&] {
                presentSwapChain();
                EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            },
            drawer);
        EXPECT_EQ(both, throughDevice);
        EXPECT_EQ(SceneRecorder::Seen().stateBlocksMade, 1);
        EXPECT_EQ(SceneRecorder::Seen().scenesBegun, 2); // the game's and the menu's
    }
}

constexpr int SWAP_CHAIN_PRESENT_SLOT = 3;
using SwapChainPresent = HRESULT(STDMETHODCALLTYPE*)(IDirect3DSwapChain9*, const RECT*, const RECT*, HWND,
                                                     const RGNDATA*, DWORD);
SwapChainPresent realSwapChainPresent = nullptr;
int presentsRefused = 0;

// The first Present of each frame would have waited: nothing presented.
HRESULT STDMETHODCALLTYPE PresentAfterWaiting(IDirect3DSwapChain9* swapChain, const RECT* source,
                                              const RECT* destination, HWND window, const RGNDATA* dirty,
                                              DWORD flags) {
    if (presentsRefused++ % 2 == 0) return D3DERR_WASSTILLDRAWING;
    return realSwapChainPresent(swapChain, source, destination, window, dirty, flags);
}

// A Present that would have waited (D3DPRESENT_DONOTWAIT) presents nothing: the frame the game
// presents again has the menu once.
TEST_F(OverlayMenu, PresentingAgainAfterAPresentThatWouldWaitDrawsTheMenuOnce) {
    adapter->OnKeyDown(VK_F1);
    const Pixels shown = WithModule();
    ComPtr<IDirect3DSwapChain9> swapChain, realSwapChain;
    ASSERT_EQ(device->GetSwapChain(0, &swapChain), D3D_OK);
    ASSERT_EQ(real->GetSwapChain(0, &realSwapChain), D3D_OK);
    SceneRecorder recorder(real.Get());
    const MethodPatch waiting(realSwapChain.Get(), SWAP_CHAIN_PRESENT_SLOT,
                              reinterpret_cast<void*>(&PresentAfterWaiting));
    realSwapChainPresent = waiting.Original<SwapChainPresent>();
    presentsRefused = 0;
    for (int frame = 0; frame < 2; ++frame) {
        SceneRecorder::Clear();
        const Pixels pixels = Frame(
            [&] {
                EXPECT_EQ(swapChain->Present(nullptr, nullptr, nullptr, nullptr, D3DPRESENT_DONOTWAIT),
                          D3DERR_WASSTILLDRAWING);
                EXPECT_EQ(swapChain->Present(nullptr, nullptr, nullptr, nullptr, D3DPRESENT_DONOTWAIT),
                          D3D_OK);
            },
            device.Get());
        EXPECT_EQ(pixels, shown) << frame;
        EXPECT_EQ(SceneRecorder::Seen().stateBlocksMade, 1) << frame;
    }
}

// A reset made through the device a resource hands back (the real one, not the proxy)
// succeeds while the menu is shown: nothing of the menu's is in the default pool between
// frames. The frames after it have the menu again.
TEST_F(OverlayMenu, ResetThroughTheRealDeviceSucceeds) {
    adapter->OnKeyDown(VK_F1);
    const Pixels shown = WithModule();
    ASSERT_TRUE(Differs(shown, WithoutModule(), TOP_LEFT));
    ComPtr<IDirect3DDevice9> fromResource = RealDeviceOf(device.Get());
    ASSERT_FALSE(IsProxy(fromResource.Get()));
    D3DPRESENT_PARAMETERS parameters = GameParameters(window);
    ASSERT_EQ(fromResource->Reset(&parameters), D3D_OK);
    SetSceneStates();
    EXPECT_EQ(WithModule(), shown);
}

// Under resets as strict as the documentation allows (refused while a state block made on the
// device is alive), made from before the device exists.
class OverlayMenuStrictReset : public OverlayMenu {
  protected:
    void SetUp() override {
        strict = std::make_unique<StrictReset>();
        ASSERT_TRUE(strict->Watching());
        OverlayMenu::SetUp();
    }
    void TearDown() override {
        OverlayMenu::TearDown();
        strict.reset();
    }

    std::unique_ptr<StrictReset> strict;
};

// A reset through the device a resource hands back, which the proxy never sees, succeeds after
// frames with the menu: no state block of the menu's is alive between frames. The frames after
// it have the menu again.
TEST_F(OverlayMenuStrictReset, AResetThroughTheRealDeviceFindsNoStateBlockOfTheMenus) {
    D3DPRESENT_PARAMETERS parameters = GameParameters(window);
    ComPtr<IDirect3DDevice9> fromResource = RealDeviceOf(device.Get());
    ASSERT_FALSE(IsProxy(fromResource.Get()));
    {
        // As strict as it says: a block of the test's own alive, the reset is refused.
        ComPtr<IDirect3DStateBlock9> own;
        ASSERT_EQ(fromResource->CreateStateBlock(D3DSBT_ALL, &own), D3D_OK);
        ASSERT_EQ(fromResource->Reset(&parameters), D3DERR_INVALIDCALL);
    }
    ASSERT_EQ(StrictReset::Refused(), 1);

    adapter->OnKeyDown(VK_F1);
    Pixels shown;
    for (int frame = 0; frame < 3; ++frame) {
        shown = WithModule();
        EXPECT_EQ(StrictReset::Alive(real.Get()), 0) << frame;
    }
    ASSERT_TRUE(Differs(shown, WithoutModule(), TOP_LEFT));
    EXPECT_EQ(fromResource->Reset(&parameters), D3D_OK);
    EXPECT_EQ(StrictReset::Refused(), 1);
    SetSceneStates();
    for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(WithModule(), shown) << frame;
}

// The texts are placed in the back buffer's pixels, which they are drawn in: a window whose
// client area is smaller than the back buffer (forced windowed mode, display scaling) shows
// the same frame.
TEST_F(OverlayMenu, PlacedInBackBufferPixelsWhateverTheWindowSize) {
    adapter->positions = {GamePosition{1, 2, 3, 4, "Docks"}};
    adapter->OnKeyDown(VK_F1);
    const Pixels fullWindow = WithModule();
    RECT frame{0, 0, WIDTH / 3, HEIGHT / 3};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT client{};
    GetClientRect(window, &client);
    ASSERT_LT(client.right, static_cast<LONG>(WIDTH / 2));
    EXPECT_EQ(WithModule(), fullWindow);
}

// Where the screen is small enough for the centred notice to reach the menu's box (640x480),
// the notice goes below the box: the box looks the same whatever the notice says, and the
// notice is drawn.
TEST_F(OverlayMenu, TheNoticeNeverCoversTheMenu) {
    D3DPRESENT_PARAMETERS small = GameParameters(window);
    small.BackBufferWidth = 640;
    small.BackBufferHeight = 480;
    ASSERT_EQ(device->Reset(&small), D3D_OK);
    SetSceneStates();
    const Pixels game = WithoutModule();
    ASSERT_EQ(game.width, 640u);
    adapter->OnKeyDown(VK_F1);
    OverlayFont menuFont("Consolas", settings.FontSize1, 0);
    ASSERT_EQ(menuFont.CreateAtlas(real.Get()), S_OK);
    std::optional<PixelRect> menuBox;
    Pixels notices[2];
    for (int name = 0; name < 2; ++name) {
        adapter->positions = {GamePosition{1, 2, 3, 4, name ? "A name as long as names can be" : "Docks"}};
        SIZE size{};
        ASSERT_EQ(menuFont.MeasureString(adapter->BuildMenuText().c_str(), &size), S_OK);
        const PixelRect box = BackgroundBox(MENU_TEXT_ORIGIN.x, MENU_TEXT_ORIGIN.y, {size.cx, size.cy});
        if (menuBox) {
            ASSERT_EQ(std::memcmp(&box, &*menuBox, sizeof box), 0); // the same menu text
        }
        menuBox = box;
        notices[name] = WithModule();
    }
    ASSERT_GT(menuBox->bottom, 480 / 2.0f);
    const RECT panel{static_cast<LONG>(menuBox->left), static_cast<LONG>(menuBox->top),
                     static_cast<LONG>(menuBox->right), static_cast<LONG>(menuBox->bottom)};
    const RECT belowPanel{0, panel.bottom, 640, 480};
    EXPECT_FALSE(Differs(notices[0], notices[1], panel));
    EXPECT_TRUE(Differs(notices[0], notices[1], belowPanel));
    EXPECT_TRUE(Differs(notices[0], game, belowPanel));
}

constexpr int PRESENT_EX_SLOT = 121;
using PresentExMethod = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9Ex*, const RECT*, const RECT*, HWND,
                                                    const RGNDATA*, DWORD);
PresentExMethod realPresentEx = nullptr;
Pixels presentedEx;

// Whether the real CreateDeviceEx and ResetEx received a display mode.
constexpr int CREATE_DEVICE_EX_SLOT = 20;
constexpr int RESET_EX_SLOT = 132;
using CreateDeviceExMethod = HRESULT(STDMETHODCALLTYPE*)(IDirect3D9Ex*, UINT, D3DDEVTYPE, HWND, DWORD,
                                                         D3DPRESENT_PARAMETERS*, D3DDISPLAYMODEEX*,
                                                         IDirect3DDevice9Ex**);
using ResetExMethod = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9Ex*, D3DPRESENT_PARAMETERS*,
                                                  D3DDISPLAYMODEEX*);
CreateDeviceExMethod realCreateDeviceEx = nullptr;
ResetExMethod realResetEx = nullptr;
int displayModesPassed = 0;

HRESULT STDMETHODCALLTYPE RecordCreateDeviceEx(IDirect3D9Ex* direct3D, UINT adapter, D3DDEVTYPE type,
                                               HWND window, DWORD flags, D3DPRESENT_PARAMETERS* parameters,
                                               D3DDISPLAYMODEEX* mode, IDirect3DDevice9Ex** device) {
    displayModesPassed += mode != nullptr;
    return realCreateDeviceEx(direct3D, adapter, type, window, flags, parameters, mode, device);
}

HRESULT STDMETHODCALLTYPE RecordResetEx(IDirect3DDevice9Ex* device, D3DPRESENT_PARAMETERS* parameters,
                                        D3DDISPLAYMODEEX* mode) {
    displayModesPassed += mode != nullptr;
    return realResetEx(device, parameters, mode);
}

HRESULT STDMETHODCALLTYPE ReadAndPresentEx(IDirect3DDevice9Ex* device, const RECT* source,
                                           const RECT* destination, HWND window, const RGNDATA* dirty,
                                           DWORD flags) {
    presentedEx = ReadBackBuffer(device, WIDTH, HEIGHT);
    return realPresentEx(device, source, destination, window, dirty, flags);
}

// A game on Direct3D 9Ex (Direct3DCreate9Ex, CreateDeviceEx, PresentEx, ResetEx) has the menu
// in its frames and forced windowed mode, as a game on Direct3D 9: a full-screen request with
// its display mode becomes a windowed device.
TEST(OverlayMenuExtended, Direct3D9ExGamesHaveTheMenuAndForcedWindowedMode) {
    auto owned = std::make_unique<TestAdapter>();
    TestAdapter* adapter = owned.get();
    const ActiveAdapter active(std::move(owned));
    Settings settings;
    settings.Windowed = true;
    const HWND window = CreateGameWindow();
    ASSERT_NE(window, nullptr);
    const Direct3DCreate9ExFunction saved = realDirect3DCreate9Ex;
    realDirect3DCreate9Ex = &Direct3DCreate9Ex;
    ComPtr<IDirect3D9Ex> direct3D;
    const HRESULT created = HookedDirect3DCreate9Ex(D3D_SDK_VERSION, &direct3D);
    realDirect3DCreate9Ex = saved;
    ASSERT_EQ(created, S_OK);
    ASSERT_TRUE(IsProxy(direct3D.Get()));
    // The proxy takes the test's settings as the hook's would.
    direct3D = Adopt<IDirect3D9Ex>(new Direct3D9ExAPIWrapper(direct3D.Detach(), &settings));

    D3DPRESENT_PARAMETERS parameters = GameParameters(window);
    parameters.Windowed = FALSE;
    parameters.FullScreen_RefreshRateInHz = 60;
    parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    D3DDISPLAYMODEEX mode{sizeof mode, WIDTH, HEIGHT, 60, D3DFMT_X8R8G8B8, D3DSCANLINEORDERING_PROGRESSIVE};
    ComPtr<IDirect3DDevice9Ex> device;
    displayModesPassed = 0;
    {
        ComPtr<IDirect3D9Ex> sameClass;
        ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &sameClass), S_OK);
        const MethodPatch recording(sameClass.Get(), CREATE_DEVICE_EX_SLOT,
                                    reinterpret_cast<void*>(&RecordCreateDeviceEx));
        realCreateDeviceEx = recording.Original<CreateDeviceExMethod>();
        ASSERT_EQ(direct3D->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &mode, &device),
                  D3D_OK);
    }
    ASSERT_TRUE(IsProxy(device.Get()));
    EXPECT_EQ(PresentedParameters(device.Get()).Windowed, TRUE);
    ComPtr<IDirect3DDevice9> real = RealDeviceOf(device.Get());
    // Forced windowed mode discards the back buffer at Present: the frame is read as the real
    // PresentEx receives it.
    const MethodPatch reading(real.Get(), PRESENT_EX_SLOT, reinterpret_cast<void*>(&ReadAndPresentEx));
    realPresentEx = reading.Original<PresentExMethod>();
    const auto frame = [&] {
        real->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
        EXPECT_EQ(device->PresentEx(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
        return presentedEx;
    };
    const Pixels hidden = frame();
    ASSERT_EQ(hidden.width, WIDTH);
    adapter->OnKeyDown(VK_F1);
    const Pixels shown = frame();
    EXPECT_TRUE(Differs(shown, hidden, TOP_LEFT));
    EXPECT_TRUE(Differs(shown, hidden, CENTRE));

    D3DPRESENT_PARAMETERS again = parameters;
    again.Windowed = FALSE;
    {
        const MethodPatch recording(real.Get(), RESET_EX_SLOT, reinterpret_cast<void*>(&RecordResetEx));
        realResetEx = recording.Original<ResetExMethod>();
        ASSERT_EQ(device->ResetEx(&again, &mode), D3D_OK);
    }
    EXPECT_EQ(again.Windowed, TRUE);
    // A windowed device takes no display mode.
    EXPECT_EQ(displayModesPassed, 0);
    EXPECT_EQ(frame(), shown);
    SetGameInputLocked(false);
    real.Reset();
    device.Reset();
    DestroyWindow(window);
}

// The window's thread reloads, browses and types while another thread presents and reads the
// centre text: every text the presenting thread sees is one the list held as a whole.
TEST_F(OverlayMenu, ListChangesWhileAnotherThreadPresents) {
    constexpr int ENTRIES = 40;
    TempFolder folder;
    std::set<std::string> valid{"", "ENTER NAME:\n"};
    for (const char* list : {"Alpha", "Bravo"}) {
        std::string lines;
        for (int i = 1; i <= ENTRIES; ++i) {
            // Longer than a string keeps in place, so a torn read meets freed memory.
            const std::string name = std::string(list) + "-" + std::to_string(i) + "-with-a-long-name";
            lines += std::to_string(i) + " 2 3 4 " + name + "\r\n";
            valid.insert(std::to_string(i) + ". " + name);
        }
        WriteBytes(folder / list, lines);
    }
    std::string typed;
    for (char c : std::string("Pit lane and then some more")) valid.insert("ENTER NAME:\n" + (typed += c));
    adapter->positionsFilePath = (folder / "Alpha").wstring();
    adapter->ReloadPositions();
    adapter->OnKeyDown(VK_F1);

    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::set<std::string> invalid;
    std::thread presenter([&] {
        while (!done) {
            device->Present(nullptr, nullptr, nullptr, nullptr);
            ++frames;
            for (int read = 0; read < 50; ++read) {
                std::string text = adapter->BuildPositionText();
                if (!valid.contains(text)) invalid.insert(std::move(text));
            }
        }
    });
    for (int round = 0; round < 150 || frames < 20; ++round) {
        adapter->positionsFilePath = (folder / (round % 2 ? "Alpha" : "Bravo")).wstring();
        adapter->RefreshPositions();
        adapter->SelectNextPosition();
        if (round % 10 == 0) {
            adapter->OnKeyDown(VK_F9); // naming, then typing
            for (char c : std::string("Pit lane and then some more"))
                adapter->OnChar(static_cast<uint8_t>(c));
            adapter->OnKeyDown(VK_F1); // cancelled: hidden, then browsing again
            adapter->OnKeyDown(VK_F1);
        }
    }
    done = true;
    presenter.join();
    EXPECT_TRUE(invalid.empty()) << testing::PrintToString(invalid);
}

} // namespace

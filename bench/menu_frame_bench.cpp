// Frame cost of the overlay menu. A game-like scene (a few hundred thousand shaded triangles
// and blended full-screen layers) is drawn and presented on one real Direct3D 9 device,
// either straight through the device (no module) or through the module's device proxy with
// the menu hidden or shown. Rounds of the three kinds alternate in one run; the fastest round
// of each counts. Prints the frame times, their ratios against no module, and the menu's own
// cost per frame.
//
//   menu_frame_bench [ROUNDS [FRAMES [GRID]]]   (defaults 7, 30, 300: GRID² × 2 triangles)
#include "config/settings.h"
#include "games/module_state.h"
#include "graphics/direct3d9_api_wrapper.h"
#include "graphics/overlay_painter.h"
#include "menu/menu_renderer.h"

#include <windows.h>

#include <d3d9.h>
#include <wrl/client.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT WIDTH = 1280;
constexpr UINT HEIGHT = 720;

// An edition in free roam with a short list, without a game behind it.
class BenchAdapter : public IGameProcessor {
  public:
    int32_t GetGameState() override { return GAME_STATE_FREE_ROAM_OR_RACE; }
    void Initialize() override {}
    std::array<float, 3> GetCarPosition() override { return {}; }
    void Teleport(const GamePosition&) override {}
    void RequestHotPositionSave() override {}
    std::wstring GetHotPositionPath() override { return L"HotPosition.txt"; }
    std::string GetEditionName() override { return "Carbon"; }
};

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};
constexpr DWORD VERTEX_FORMAT = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The game's scene: a dense grid of shaded triangles over the screen, then blended layers.
class Scene {
  public:
    Scene(IDirect3DDevice9* device, int grid) : device_(device) {
        std::vector<Vertex> vertices;
        const float cellWidth = static_cast<float>(WIDTH) / grid,
                    cellHeight = static_cast<float>(HEIGHT) / grid;
        for (int row = 0; row < grid; ++row) {
            for (int column = 0; column < grid; ++column) {
                const float x = column * cellWidth, y = row * cellHeight;
                const D3DCOLOR a = D3DCOLOR_XRGB(column * 255 / grid, row * 255 / grid, 90);
                const D3DCOLOR b = D3DCOLOR_XRGB(255 - column * 255 / grid, 60, row * 255 / grid);
                vertices.insert(vertices.end(), {{x, y, 0.5f, 1, a},
                                                 {x + cellWidth, y, 0.5f, 1, b},
                                                 {x, y + cellHeight, 0.5f, 1, b},
                                                 {x + cellWidth, y, 0.5f, 1, b},
                                                 {x + cellWidth, y + cellHeight, 0.5f, 1, a},
                                                 {x, y + cellHeight, 0.5f, 1, b}});
            }
        }
        triangles_ = static_cast<UINT>(vertices.size() / 3);
        const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        void* data = nullptr;
        if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, VERTEX_FORMAT, D3DPOOL_MANAGED,
                                              &grid_, nullptr)) ||
            FAILED(grid_->Lock(0, bytes, &data, 0)))
            return;
        std::copy(vertices.begin(), vertices.end(), static_cast<Vertex*>(data));
        grid_->Unlock();
    }

    UINT Triangles() const { return triangles_; }

    void Draw() {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(30, 40, 60), 1.0f, 0);
        if (FAILED(device_->BeginScene())) return;
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetTexture(0, nullptr);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device_->SetFVF(VERTEX_FORMAT);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device_->SetStreamSource(0, grid_.Get(), 0, sizeof(Vertex));
        device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles_);
        // Haze and lighting layers, as a game's post-processing blends them over the frame.
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        const float w = WIDTH, h = HEIGHT;
        for (int layer = 0; layer < 4; ++layer) {
            const D3DCOLOR colour = D3DCOLOR_ARGB(40, 200 - layer * 30, 120, 60 + layer * 40);
            const std::array<Vertex, 4> quad{{{0, 0, 0.5f, 1, colour},
                                              {w, 0, 0.5f, 1, colour},
                                              {0, h, 0.5f, 1, colour},
                                              {w, h, 0.5f, 1, colour}}};
            device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(Vertex));
        }
        device_->EndScene();
    }

  private:
    IDirect3DDevice9* device_;
    ComPtr<IDirect3DVertexBuffer9> grid_;
    UINT triangles_ = 0;
};

// Waits until the device has carried out everything issued so far.
void Finish(IDirect3DDevice9* device) {
    ComPtr<IDirect3DQuery9> query;
    if (FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query))) return;
    query->Issue(D3DISSUE_END);
    while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
    }
}

HWND CreateGameWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VantorMenuFrameBench";
    RegisterClassW(&windowClass);
    RECT frame{0, 0, WIDTH, HEIGHT};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowW(windowClass.lpszClassName, L"menu frame bench", WS_OVERLAPPEDWINDOW, 0, 0,
                         frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

enum Mode { NO_MODULE, MENU_HIDDEN, MENU_SHOWN, MODES };
constexpr const char* MODE_NAMES[MODES] = {"no module", "menu hidden", "menu shown"};

} // namespace

int wmain(int argc, wchar_t** argv) {
    const int rounds = argc > 1 ? _wtoi(argv[1]) : 7;
    const int frames = argc > 2 ? _wtoi(argv[2]) : 30;
    const int grid = argc > 3 ? _wtoi(argv[3]) : 300;
    if (rounds < 1 || frames < 1 || grid < 1) {
        std::fprintf(stderr, "usage: menu_frame_bench [ROUNDS [FRAMES [GRID]]]\n");
        return 2;
    }

    auto owned = std::make_unique<BenchAdapter>();
    BenchAdapter& adapter = *owned;
    activeGameProcessor = std::move(owned);
    // As the module's life cycle does at attach.
    SetOverlayPainter([](OverlayFont* menuFont, OverlayFont* noticeFont, HWND focusWindow) {
        RenderMenu(activeGameProcessor.get(), menuFont, noticeFont, focusWindow);
    });
    adapter.positions = {GamePosition{812.5f, -20.5f, 300, 90, "Bridge jump"},
                         GamePosition{0, 0, 0, 0, "Harbour"}};

    const HWND window = CreateGameWindow();
    IDirect3D9* real = Direct3DCreate9(D3D_SDK_VERSION);
    if (window == nullptr || real == nullptr) {
        std::fprintf(stderr, "no window or no Direct3D 9\n");
        return 1;
    }
    static const Settings settings;
    ComPtr<IDirect3D9> direct3D;
    *direct3D.GetAddressOf() = new Direct3D9APIWrapper(real, &settings);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = WIDTH;
    parameters.BackBufferHeight = HEIGHT;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ComPtr<IDirect3DDevice9> proxy;
    if (FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &proxy))) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    // The device behind the proxy: presenting through it is the game without the module.
    ComPtr<IDirect3DSwapChain9> swapChain;
    ComPtr<IDirect3DDevice9> device;
    proxy->GetSwapChain(0, &swapChain);
    swapChain->GetDevice(&device);

    Scene scene(device.Get(), grid);
    std::array<double, MODES> fastest;
    fastest.fill(1e300);
    for (int round = 0; round <= rounds; ++round) {
        for (int step = 0; step < MODES; ++step) {
            // Each round starts with another mode, so no mode always follows the same one.
            const Mode mode = static_cast<Mode>((step + round) % MODES);
            if (adapter.IsMenuEnabled() != (mode == MENU_SHOWN)) adapter.OnKeyDown(VK_F1);
            IDirect3DDevice9* presenter = mode == NO_MODULE ? device.Get() : proxy.Get();
            Finish(device.Get());
            const double start = Now();
            for (int frame = 0; frame < frames; ++frame) {
                scene.Draw();
                presenter->Present(nullptr, nullptr, nullptr, nullptr);
            }
            Finish(device.Get());
            const double perFrame = (Now() - start) / frames;
            if (round > 0) fastest[mode] = std::min(fastest[mode], perFrame); // round 0 warms up
        }
    }

    std::printf(
        "scene: %u triangles and 4 blended layers at %ux%u; %d rounds of %d frames, fastest round of each\n",
        scene.Triangles(), WIDTH, HEIGHT, rounds, frames);
    for (int mode = 0; mode < MODES; ++mode)
        std::printf("%-12s %9.3f ms per frame\n", MODE_NAMES[mode], fastest[mode] * 1e3);
    std::printf("ratio menu shown / no module:  %.4f (goal <= 1.03)\n",
                fastest[MENU_SHOWN] / fastest[NO_MODULE]);
    std::printf("ratio menu hidden / no module: %.4f (goal <= 1.005)\n",
                fastest[MENU_HIDDEN] / fastest[NO_MODULE]);
    std::printf("menu's own cost: %.0f us per frame shown, %.0f us hidden\n",
                (fastest[MENU_SHOWN] - fastest[NO_MODULE]) * 1e6,
                (fastest[MENU_HIDDEN] - fastest[NO_MODULE]) * 1e6);
    activeGameProcessor.reset();
    return 0;
}

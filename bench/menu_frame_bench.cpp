// What the overlay menu costs the game per frame, and per device reset. One real Direct3D 9
// device behind the module's device proxy; the game's scene is drawn and presented through
// the presenter the game would hold: the real device (no module) or the proxy (menu hidden,
// menu shown), so the forwarding of every call of the scene is paid for as in the game.
//
// The scene is game-like: a few thousand state changes and about a thousand textured draws
// with a pixel shader (tiles of a track, each with its own texture, sampler state, shader
// constant and buffer offset), then blended full-screen layers. Frames of the three modes
// alternate one by one; per mode the median frame time and its spread, the ratios against no
// module per round (of their medians, so that other programs' bursts on the machine weigh
// little), the calls forwarded per frame, and the menu's own time per frame, timed around its
// drawing (median and 90th percentile). Then the hand-back of the game's state alone, and with
// the game's next draw after it, as the proxy makes it each frame (one block of the text's
// states recorded, captured and released) against a whole-state block made each frame and
// against two recorded blocks alive at once.
//
// The reset benchmark resets the proxy's device (the menu's fonts present) and a device of
// the same kind without the module, alternately, and prints the median times and ratio.
//
//   menu_frame_bench [ROUNDS [FRAMES [TILES [RESETS]]]]   (defaults 61, 10, 1000, 301)
#include "config/settings.h"
#include "games/module_state.h"
#include "graphics/direct3d9_api_wrapper.h"
#include "graphics/overlay_painter.h"
#include "graphics/saved_device_state.h"
#include "menu/menu_renderer.h"

#include <windows.h>

#include <d3d9.h>
#include <wrl/client.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    float u, v;
};
constexpr DWORD VERTEX_FORMAT = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// ps_1_1: tex t0; mul r0, t0, v0; mul r0, r0, c0
constexpr DWORD PIXEL_SHADER[] = {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000005, 0x800F0000, 0xB0E40000,
                                  0x90E40000, 0x00000005, 0x800F0000, 0x80E40000, 0xA0E40000, 0x0000FFFF};

// Direct3D 9 turns the x87 unit to single precision on the creating thread: times are kept in
// counter ticks, and only short spans become seconds.
LONGLONG Now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

double SecondsSince(LONGLONG start) {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    return static_cast<double>(Now() - start) / static_cast<double>(frequency);
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}
double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

// The game's scene. Its resources live on the real device (the game made them through
// whichever object it holds; they are the real device's either way); each frame's calls go
// through the presenter.
class Scene {
  public:
    static constexpr int TEXTURES = 16;
    static constexpr int LAYERS = 4;

    Scene(IDirect3DDevice9* device, int tiles) : tiles_(tiles) {
        const int columns = 40;
        const int rows = (tiles + columns - 1) / columns;
        const float tileWidth = static_cast<float>(WIDTH) / columns,
                    tileHeight = static_cast<float>(HEIGHT) / rows;
        std::vector<Vertex> vertices;
        for (int tile = 0; tile < tiles; ++tile) {
            const float x = (tile % columns) * tileWidth, y = static_cast<float>(tile / columns) * tileHeight;
            const D3DCOLOR a = D3DCOLOR_XRGB(tile * 7 % 256, 120, 90),
                           b = D3DCOLOR_XRGB(200, tile * 3 % 256, 60);
            vertices.insert(vertices.end(), {{x, y, 0.5f, 1, a, 0, 0},
                                             {x + tileWidth, y, 0.5f, 1, b, 1, 0},
                                             {x, y + tileHeight, 0.5f, 1, b, 0, 1},
                                             {x + tileWidth, y, 0.5f, 1, b, 1, 0},
                                             {x + tileWidth, y + tileHeight, 0.5f, 1, a, 1, 1},
                                             {x, y + tileHeight, 0.5f, 1, b, 0, 1}});
        }
        // Haze and lighting layers over the whole frame, as post-processing blends them.
        const float w = WIDTH, h = HEIGHT;
        for (int layer = 0; layer < LAYERS; ++layer) {
            const D3DCOLOR c = D3DCOLOR_ARGB(40, 200 - layer * 30, 120, 60 + layer * 40);
            vertices.insert(vertices.end(), {{0, 0, 0.5f, 1, c, 0, 0},
                                             {w, 0, 0.5f, 1, c, 1, 0},
                                             {0, h, 0.5f, 1, c, 0, 1},
                                             {w, 0, 0.5f, 1, c, 1, 0},
                                             {w, h, 0.5f, 1, c, 1, 1},
                                             {0, h, 0.5f, 1, c, 0, 1}});
        }
        const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        void* data = nullptr;
        if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, VERTEX_FORMAT, D3DPOOL_MANAGED,
                                              &vertices_, nullptr)) ||
            FAILED(vertices_->Lock(0, bytes, &data, 0)))
            return;
        std::memcpy(data, vertices.data(), bytes);
        vertices_->Unlock();
        if (FAILED(device->CreatePixelShader(PIXEL_SHADER, &shader_))) return;
        for (int t = 0; t < TEXTURES; ++t) {
            D3DLOCKED_RECT locked{};
            if (FAILED(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures_[t],
                                             nullptr)) ||
                FAILED(textures_[t]->LockRect(0, &locked, nullptr, 0)))
                return;
            for (int y = 0; y < 64; ++y) {
                auto* row =
                    reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
                for (int x = 0; x < 64; ++x) row[x] = ((x / 8 + y / 8 + t) % 2) ? 0xFFFFFFFF : 0xFF606060;
            }
            textures_[t]->UnlockRect(0);
        }
        ready_ = true;
    }

    bool Ready() const { return ready_; }
    // Device calls of one frame, Present included.
    int CallsPerFrame() const { return 13 + tiles_ * 6 + 4 + LAYERS + 2; }
    int DrawsPerFrame() const { return tiles_ + LAYERS; }

    void Draw(IDirect3DDevice9* d) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(30, 40, 60), 1.0f, 0);
        if (FAILED(d->BeginScene())) return;
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetPixelShader(shader_.Get());
        d->SetFVF(VERTEX_FORMAT);
        d->SetStreamSource(0, vertices_.Get(), 0, sizeof(Vertex));
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        // Tiles: each with its texture, filter, tint and blend, as a game's materials switch.
        for (int tile = 0; tile < tiles_; ++tile) {
            SetTileStates(d, tile);
            d->DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>(tile) * 6, 2);
        }
        const float full[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        d->SetPixelShaderConstantF(0, full, 1);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        for (int layer = 0; layer < LAYERS; ++layer)
            d->DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>(tiles_ + layer) * 6, 2);
        d->EndScene();
    }

    // The tiles' state changes alone, without drawing: what forwarding them costs the
    // game's thread shows without the rendering's time around it.
    void ChangeStates(IDirect3DDevice9* d) {
        for (int tile = 0; tile < tiles_; ++tile) SetTileStates(d, tile);
    }
    int StateChangesPerFrame() const { return tiles_ * 5; }

    // The game's bindings of its frame, and one tile drawn with them: the draw after the
    // menu's hand-back, which pays for whatever states the hand-back left to validate again.
    void Bind(IDirect3DDevice9* d) {
        d->SetPixelShader(shader_.Get());
        d->SetFVF(VERTEX_FORMAT);
        d->SetStreamSource(0, vertices_.Get(), 0, sizeof(Vertex));
    }
    void DrawTile(IDirect3DDevice9* d, int tile) {
        SetTileStates(d, tile);
        d->DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>(tile) * 6, 2);
    }

  private:
    // A tile's material: its texture, filter, tint and alpha test.
    void SetTileStates(IDirect3DDevice9* d, int tile) {
        const float tint[4] = {1.0f, 0.9f + (tile % 10) * 0.01f, 0.8f, 1.0f};
        d->SetTexture(0, textures_[tile % TEXTURES].Get());
        d->SetSamplerState(0, D3DSAMP_MINFILTER, tile % 3 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        d->SetPixelShaderConstantF(0, tint, 1);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, tile % 2);
        d->SetRenderState(D3DRS_ALPHAREF, tile % 128);
    }

    int tiles_;
    bool ready_ = false;
    ComPtr<IDirect3DVertexBuffer9> vertices_;
    ComPtr<IDirect3DPixelShader9> shader_;
    std::array<ComPtr<IDirect3DTexture9>, TEXTURES> textures_;
};

// Waits until the device has carried out everything issued so far, giving the processor up
// between polls: under a software rasteriser the device's work runs on this machine's cores,
// and a spinning wait would take one of them from it (as a game blocked in its driver does not).
void Finish(IDirect3DDevice9* device) {
    ComPtr<IDirect3DQuery9> query;
    if (FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query))) return;
    query->Issue(D3DISSUE_END);
    while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) SwitchToThread();
}

HWND CreateGameWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VantorMenuFrameBench";
    RegisterClassW(&windowClass); // fails harmlessly the second time
    RECT frame{0, 0, WIDTH, HEIGHT};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowW(windowClass.lpszClassName, L"menu frame bench", WS_OVERLAPPEDWINDOW, 0, 0,
                         frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

D3DPRESENT_PARAMETERS Parameters(HWND window) {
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

// The menu's own time in each frame, timed around its drawing, and the part of it that
// composes, measures and queues the texts.
std::vector<double> menuTimes;
std::vector<double> queueTimes;
bool timingMenu = false;

enum Mode { NO_MODULE, MENU_HIDDEN, MENU_SHOWN, MODES };
constexpr const char* MODE_NAMES[MODES] = {"no module", "menu hidden", "menu shown"};

void PrintSpread(const char* name, const std::vector<double>& values, double scale, const char* unit) {
    std::printf("%-28s median %9.4f %s  (10th-90th percentile %.4f .. %.4f, %zu samples)\n", name,
                Median(values) * scale, unit, Percentile(values, 0.1) * scale,
                Percentile(values, 0.9) * scale, values.size());
}

// The real device behind the proxy, as a resource hands it back.
ComPtr<IDirect3DDevice9> RealDeviceOf(IDirect3DDevice9* proxy) {
    ComPtr<IDirect3DSurface9> surface;
    ComPtr<IDirect3DDevice9> real;
    if (SUCCEEDED(
            proxy->CreateOffscreenPlainSurface(1, 1, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr)))
        surface->GetDevice(&real);
    return real;
}

void PrintRatio(const char* name, const std::vector<double>& ratios, double goal) {
    const double median = Median(ratios);
    std::printf("%-28s median %.4f (10th-90th percentile %.4f .. %.4f over %zu rounds)  goal <= %.3f: %s\n",
                name, median, Percentile(ratios, 0.1), Percentile(ratios, 0.9), ratios.size(), goal,
                median <= goal ? "met" : "NOT MET");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const int rounds = argc > 1 ? _wtoi(argv[1]) : 61;
    const int frames = argc > 2 ? _wtoi(argv[2]) : 10;
    const int tiles = argc > 3 ? _wtoi(argv[3]) : 1000;
    const int resets = argc > 4 ? _wtoi(argv[4]) : 301;
    if (rounds < 1 || frames < 1 || tiles < 1 || resets < 1) {
        std::fprintf(stderr, "usage: menu_frame_bench [ROUNDS [FRAMES [TILES [RESETS]]]]\n");
        return 2;
    }

    auto owned = std::make_unique<BenchAdapter>();
    BenchAdapter& adapter = *owned;
    activeGameProcessor = std::move(owned);
    // As the module's life cycle does at attach, with a clock around the drawing: the proxy
    // draws what the painter queued when it returns, here before it returns.
    SetOverlayPainter([](OverlayCanvas& canvas) {
        const LONGLONG start = Now();
        RenderMenu(activeGameProcessor.get(), canvas);
        const double queued = SecondsSince(start);
        canvas.Draw();
        if (!timingMenu) return;
        menuTimes.push_back(SecondsSince(start));
        queueTimes.push_back(queued);
    });
    adapter.positions = {GamePosition{812.5f, -20.5f, 300, 90, "Bridge jump"},
                         GamePosition{0, 0, 0, 0, "Harbour"}};

    const HWND window = CreateGameWindow();
    const HWND plainWindow = CreateGameWindow();
    IDirect3D9* real = Direct3DCreate9(D3D_SDK_VERSION);
    ComPtr<IDirect3D9> plainDirect3D;
    plainDirect3D.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (window == nullptr || plainWindow == nullptr || real == nullptr || !plainDirect3D) {
        std::fprintf(stderr, "no window or no Direct3D 9\n");
        return 1;
    }
    static const Settings settings;
    ComPtr<IDirect3D9> direct3D;
    *direct3D.GetAddressOf() = new Direct3D9APIWrapper(real, &settings);
    D3DPRESENT_PARAMETERS parameters = Parameters(window);
    ComPtr<IDirect3DDevice9> proxy;
    if (FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &proxy))) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    // The device behind the proxy: presenting through it is the game without the module.
    ComPtr<IDirect3DDevice9> device = RealDeviceOf(proxy.Get());

    Scene scene(device.Get(), tiles);
    if (!scene.Ready()) {
        std::fprintf(stderr, "no scene resources\n");
        return 1;
    }
    // Frames of the three modes alternate one by one (each waited for, so that no frame's work
    // spills into the next one's time); a round is FRAMES frames of each, and its ratios are
    // those of its medians.
    std::array<std::vector<double>, MODES> perFrame;
    std::vector<double> hiddenRatios, shownRatios;
    for (int round = 0; round <= rounds; ++round) {
        std::array<std::vector<double>, MODES> times;
        for (int frame = 0; frame < frames; ++frame) {
            for (int step = 0; step < MODES; ++step) {
                // Each frame starts with another mode, so no mode always follows the same one.
                const Mode mode = static_cast<Mode>((step + frame + round) % MODES);
                if (adapter.IsMenuEnabled() != (mode == MENU_SHOWN)) adapter.OnKeyDown(VK_F1);
                IDirect3DDevice9* presenter = mode == NO_MODULE ? device.Get() : proxy.Get();
                Finish(device.Get());
                timingMenu = round > 0 && mode == MENU_SHOWN; // round 0 warms up
                const LONGLONG start = Now();
                scene.Draw(presenter);
                presenter->Present(nullptr, nullptr, nullptr, nullptr);
                Finish(device.Get());
                times[mode].push_back(SecondsSince(start));
                timingMenu = false;
            }
        }
        if (round == 0) continue;
        for (int mode = 0; mode < MODES; ++mode)
            perFrame[mode].insert(perFrame[mode].end(), times[mode].begin(), times[mode].end());
        hiddenRatios.push_back(Median(times[MENU_HIDDEN]) / Median(times[NO_MODULE]));
        shownRatios.push_back(Median(times[MENU_SHOWN]) / Median(times[NO_MODULE]));
    }

    std::printf("frame: %d textured draws with a pixel shader, %d blended layers at %ux%u; %d device calls "
                "per frame forwarded through the proxy in the module modes\n",
                scene.DrawsPerFrame() - Scene::LAYERS, Scene::LAYERS, WIDTH, HEIGHT, scene.CallsPerFrame());
    std::printf("%d rounds of %d frames per mode, modes alternating frame by frame\n", rounds, frames);
    for (int mode = 0; mode < MODES; ++mode) PrintSpread(MODE_NAMES[mode], perFrame[mode], 1e3, "ms/frame");
    PrintRatio("ratio menu hidden / none", hiddenRatios, 1.005);
    PrintRatio("ratio menu shown / none", shownRatios, 1.02);
    const double ownMedian = Median(menuTimes) * 1e6, ownNinety = Percentile(menuTimes, 0.9) * 1e6;
    std::printf("%-28s median %.1f us, 90th percentile %.1f us per frame (%zu frames)  goal <= 30 / <= 40: "
                "%s\n",
                "menu's own drawing", ownMedian, ownNinety, menuTimes.size(),
                ownMedian <= 30.0 && ownNinety <= 40.0 ? "met" : "NOT MET");
    std::printf("%-28s median %.1f us, 90th percentile %.1f us per frame (texts composed, measured, laid out "
                "and queued; the rest is their drawing)\n",
                "  of it, the texts", Median(queueTimes) * 1e6, Percentile(queueTimes, 0.9) * 1e6);

    // The menu's own time when its texts change every frame (the selection steps each frame):
    // nothing of the frame before is kept.
    std::vector<double> keptTimes;
    keptTimes.swap(menuTimes);
    queueTimes.clear();
    if (!adapter.IsMenuEnabled()) adapter.OnKeyDown(VK_F1);
    for (int frame = 0; frame <= 200; ++frame) {
        adapter.OnKeyDown(VK_F8);
        Finish(device.Get());
        timingMenu = frame > 0;
        scene.Draw(proxy.Get());
        proxy->Present(nullptr, nullptr, nullptr, nullptr);
        timingMenu = false;
    }
    Finish(device.Get());
    std::printf(
        "%-28s median %.1f us, 90th percentile %.1f us per frame (%zu frames; the texts' part: median "
        "%.1f us)\n",
        "  texts changing each frame", Median(menuTimes) * 1e6, Percentile(menuTimes, 0.9) * 1e6,
        menuTimes.size(), Median(queueTimes) * 1e6);
    menuTimes.swap(keptTimes);

    // The forwarding alone: the tiles' state changes through the real device and through the
    // proxy, alternately; the difference is what the proxy adds per frame on the game's thread.
    std::vector<double> direct, forwarded, added;
    for (int i = 0; i < 201; ++i) {
        double times[2] = {};
        for (int step = 0; step < 2; ++step) {
            const bool viaProxy = (step + i) % 2 == 1;
            const LONGLONG start = Now();
            scene.ChangeStates(viaProxy ? proxy.Get() : device.Get());
            times[viaProxy ? 1 : 0] = SecondsSince(start);
        }
        if (i == 0) continue;
        direct.push_back(times[0]);
        forwarded.push_back(times[1]);
        added.push_back(times[1] - times[0]);
    }
    Finish(device.Get());
    std::printf(
        "%d state changes per frame:   %.1f us direct, %.1f us through the proxy (medians); the proxy adds "
        "%.1f us per frame (median of pairs), %.5f of a median frame without the module\n",
        scene.StateChangesPerFrame(), Median(direct) * 1e6, Median(forwarded) * 1e6, Median(added) * 1e6,
        Median(added) / Median(perFrame[NO_MODULE]));
    std::printf("%-28s %.5f of a median frame without the module\n", "menu's own drawing, median",
                Median(menuTimes) / Median(perFrame[NO_MODULE]));

    // Part of the menu's own time: taking the game's state and handing it back, through the
    // proxy, after the game's state changes of a frame, and the game's next draw after it (which
    // pays for the states the hand-back leaves to validate again). As the proxy does it (one
    // block of the states the text sets, recorded each frame, captured, applied and released),
    // against a whole-state block made each frame, and against two such recorded blocks alive
    // at once (as the values and the bindings were, recorded each frame, before they were one).
    enum HandBack { RECORDED, WHOLE_STATE, TWO_ALIVE, NO_HAND_BACK, HAND_BACKS };
    constexpr const char* HAND_BACK_NAMES[HAND_BACKS] = {
        "one recorded block a frame", "one whole-state block a frame (the text's states set directly)",
        "two recorded blocks alive at once", "none (the game's draw alone)"};
    std::array<std::vector<double>, HAND_BACKS> handBacks, nextDraws;
    OverlayHandBack handBack;
    handBack.Prepare(proxy.Get());
    for (int i = 0; i < 201; ++i) {
        for (int step = 0; step < HAND_BACKS; ++step) {
            const HandBack kind = static_cast<HandBack>((step + i) % HAND_BACKS);
            Finish(device.Get());
            if (FAILED(proxy->BeginScene())) continue;
            scene.Bind(proxy.Get());
            scene.ChangeStates(proxy.Get());
            const LONGLONG start = Now();
            if (kind == WHOLE_STATE) {
                ComPtr<IDirect3DStateBlock9> saved;
                proxy->CreateStateBlock(D3DSBT_ALL, &saved);
                SetTextStates(proxy.Get());
                saved->Apply();
            } else if (kind == TWO_ALIVE) {
                SavedDeviceState values(proxy.Get(), handBack), bindings(proxy.Get(), handBack);
                SetTextStates(proxy.Get());
                bindings.Restore();
                values.Restore();
            } else if (kind == RECORDED) {
                SavedDeviceState saved(proxy.Get(), handBack);
                SetTextStates(proxy.Get());
                saved.Restore();
            }
            const double handedBack = SecondsSince(start);
            scene.DrawTile(proxy.Get(), 0);
            const double drawn = SecondsSince(start);
            proxy->EndScene();
            if (i == 0) continue;
            handBacks[kind].push_back(handedBack);
            nextDraws[kind].push_back(drawn);
        }
    }
    Finish(device.Get());
    for (int kind = 0; kind < HAND_BACKS; ++kind) {
        std::printf(
            "%-28s median %.1f us, 90th percentile %.1f us; with the game's next draw %.1f us, %.1f us "
            "(%s)\n",
            kind == RECORDED ? "state hand-back, kept" : "state hand-back, compared",
            Median(handBacks[kind]) * 1e6, Percentile(handBacks[kind], 0.9) * 1e6,
            Median(nextDraws[kind]) * 1e6, Percentile(nextDraws[kind], 0.9) * 1e6, HAND_BACK_NAMES[kind]);
    }

    // Resets: the proxy's device with the menu's fonts, and a device of the same game without
    // the module.
    D3DPRESENT_PARAMETERS plainParameters = Parameters(plainWindow);
    ComPtr<IDirect3DDevice9> plain;
    if (FAILED(plainDirect3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, plainWindow,
                                           D3DCREATE_HARDWARE_VERTEXPROCESSING, &plainParameters, &plain))) {
        std::fprintf(stderr, "no second device\n");
        return 1;
    }
    // The game's own resources on it too, so that the two devices differ only in the module.
    const Scene plainScene(plain.Get(), tiles);
    if (adapter.IsMenuEnabled()) adapter.OnKeyDown(VK_F1); // the frames after the resets as the game's
    std::vector<double> withFonts, without;
    bool resetsOk = true;
    for (int round = 0; round <= resets; ++round) {
        double times[2] = {};
        for (int step = 0; step < 2; ++step) {
            const bool module = (step + round) % 2 == 0;
            IDirect3DDevice9* target = module ? proxy.Get() : plain.Get();
            D3DPRESENT_PARAMETERS again = Parameters(module ? window : plainWindow);
            const LONGLONG start = Now();
            resetsOk = SUCCEEDED(target->Reset(&again)) && resetsOk;
            // A frame after the reset, so work the reset defers is paid for here.
            target->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            target->Present(nullptr, nullptr, nullptr, nullptr);
            Finish(module ? device.Get() : plain.Get());
            times[module ? 0 : 1] = SecondsSince(start);
        }
        if (round == 0) continue;
        withFonts.push_back(times[0]);
        without.push_back(times[1]);
    }
    // One reset is a single sample that other work on the machine can double: the ratio is
    // taken per round of a few resets each, of their medians, as for the frames.
    constexpr std::size_t RESETS_PER_ROUND = 10;
    std::vector<double> resetRatios;
    for (std::size_t from = 0; from < withFonts.size(); from += RESETS_PER_ROUND) {
        const std::size_t to = std::min(withFonts.size(), from + RESETS_PER_ROUND);
        const std::vector<double> roundWith(withFonts.begin() + from, withFonts.begin() + to);
        const std::vector<double> roundWithout(without.begin() + from, without.begin() + to);
        resetRatios.push_back(Median(roundWith) / Median(roundWithout));
    }
    std::printf(
        "resets (each followed by one presented frame), %d of each, alternating, in rounds of %zu%s\n",
        resets, RESETS_PER_ROUND, resetsOk ? "" : "; SOME RESETS FAILED");
    PrintSpread("reset, no module", without, 1e3, "ms");
    PrintSpread("reset, menu's fonts", withFonts, 1e3, "ms");
    PrintRatio("ratio reset fonts / none", resetRatios, 1.10);

    // The menu's own part of a reset, timed directly (on the real device, as the proxy does):
    // its hand-back made ready again (the atlases and glyph buffers stay), against both atlases
    // rasterised again as well.
    std::vector<double> readyAgain, wholeFonts;
    for (int i = 0; i < 11; ++i) {
        OverlayFont menuFont("Consolas", settings.FontSize1, 0),
            noticeFont("Consolas", settings.FontSize2, 0);
        OverlayHandBack fontsHandBack;
        LONGLONG start = Now();
        for (OverlayFont* font : {&menuFont, &noticeFont}) font->CreateAtlas(device.Get());
        fontsHandBack.Prepare(device.Get());
        wholeFonts.push_back(SecondsSince(start));
        fontsHandBack.Suspend();
        start = Now();
        fontsHandBack.Prepare(device.Get());
        readyAgain.push_back(SecondsSince(start));
    }
    std::printf("%-28s median %.3f ms (nothing made again: the hand-back made ready; the atlases kept); %.2f "
                "ms with both atlases rasterised again\n",
                "menu's part of a reset", Median(readyAgain) * 1e3, Median(wholeFonts) * 1e3);

    plain.Reset();
    device.Reset();
    proxy.Reset();
    activeGameProcessor.reset();
    return 0;
}

// The overlay menu in the frames the game presents through the device proxy, over Wine's real
// d3d9: nothing while hidden, the menu and the centre text while shown, across resets, and
// while the window's thread changes the list under a presenting thread.
#include "config/settings.h"
#include "graphics/d3d9_test_device.h"
#include "graphics/d3d9_test_support.h"
#include "graphics/direct3d9_api_wrapper.h"
#include "input/game_input_lock.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace {

constexpr UINT WIDTH = 800;
constexpr UINT HEIGHT = 450;
constexpr char WINDOW_CLASS[] = "VantorOverlayMenuTest";

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};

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
    parameters.SwapEffect = D3DSWAPEFFECT_COPY; // the back buffer keeps the presented frame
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
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                         &parameters, &device),
                  D3D_OK);
        ASSERT_TRUE(IsProxy(device.Get()));
        real = RealDeviceOf(device.Get());
        SetSceneStates();
    }

    void TearDown() override {
        real.Reset();
        device.Reset();
        direct3D.Reset();
        if (window != nullptr) DestroyWindow(window);
        active.reset();
        SetGameInputLocked(false);
    }

    // As a game does: its states are set once, and every frame relies on them.
    void SetSceneStates() {
        real->SetRenderState(D3DRS_LIGHTING, FALSE);
        real->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        real->SetRenderState(D3DRS_ZENABLE, FALSE);
        real->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        real->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        real->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    }

    // A frame of the game's scene (a shaded triangle over a cleared background) presented
    // through `presenter`, as the back buffer holds it after the present.
    Pixels Frame(IDirect3DDevice9* presenter) {
        const float w = WIDTH, h = HEIGHT;
        const std::array<Vertex, 3> triangle{
            {{0, h, 0, 1, 0xFFFF0000}, {w / 2, 0, 0, 1, 0xFF00FF00}, {w, h, 0, 1, 0xFF0000FF}}};
        real->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
        if (SUCCEEDED(real->BeginScene())) {
            real->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle.data(), sizeof(Vertex));
            real->EndScene();
        }
        EXPECT_EQ(presenter->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        return ReadBackBuffer(real.Get(), WIDTH, HEIGHT);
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

    ASSERT_TRUE(adapter->OnKeyDown(VK_F1));
    EXPECT_EQ(WithModule(), game);
    EXPECT_EQ(WithoutModule(), game);
}

// The fonts go before a reset and come back after a successful one: the menu is drawn as
// before. A failed reset leaves the frames without the menu until a reset succeeds.
TEST_F(OverlayMenu, ResetKeepsTheMenuDrawn) {
    const Pixels game = WithoutModule();
    adapter->OnKeyDown(VK_F1);
    const Pixels shown = WithModule();
    ASSERT_TRUE(Differs(shown, game, TOP_LEFT));

    D3DPRESENT_PARAMETERS parameters = GameParameters(window);
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    SetSceneStates();
    EXPECT_EQ(WithModule(), shown);

    D3DPRESENT_PARAMETERS refused = GameParameters(window);
    refused.BackBufferCount = 2; // more than one back buffer to copy
    ASSERT_EQ(device->Reset(&refused), D3DERR_INVALIDCALL);
    EXPECT_EQ(WithModule(), game);

    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    SetSceneStates();
    EXPECT_EQ(WithModule(), shown);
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

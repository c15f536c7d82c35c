#pragma once

// Windows, Direct3D 9 objects and game adapters for the proxy tests, on Wine's real d3d9.

#include <windows.h>

#include <d3d9.h>
#include <wrl/client.h>

#include "games/game_processor.h"

#include <atomic>
#include <memory>
#include <string>

using Microsoft::WRL::ComPtr;

// Takes over a reference that the caller already owns (ComPtr's own constructor adds one).
template <typename Interface>
ComPtr<Interface> Adopt(Interface* object) {
    ComPtr<Interface> owner;
    *owner.GetAddressOf() = object;
    return owner;
}

// Whether the COM object's method table lies in `module`: a proxy's in the module that holds
// the proxy classes, a real object's in d3d9.dll.
bool MethodsIn(const void* object, HMODULE module);
// A proxy of this executable (which links the proxy classes).
inline bool IsProxy(const void* object) { return MethodsIn(object, GetModuleHandleW(nullptr)); }

// A top-level window of its own class, with an ANSI or a Unicode window procedure that
// records what reaches it.
class TestWindow {
  public:
    enum class CharacterSet { Ansi, Unicode };
    // What the window's own procedure received.
    struct Received {
        int count = 0;
        bool byUnicodeProcedure = false; // which of the two procedures it was

        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    // The own procedure's answer to WM_APP.
    static constexpr LRESULT APP_ANSWER = 0x5EED;

    explicit TestWindow(CharacterSet characterSet = CharacterSet::Ansi);
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow();

    HWND handle() const { return window_; }
    const Received& received() const { return *received_; }
    // The procedure the window was created with.
    WNDPROC ownProcedure() const;
    // Sends WM_APP (through SendMessageW) and returns the answer.
    LRESULT SendApp(WPARAM wParam, LPARAM lParam) const;

  private:
    std::unique_ptr<Received> received_ = std::make_unique<Received>();
    HWND window_ = nullptr;
};

// A 64 × 64 windowed presentation on `window` with a lockable back buffer.
D3DPRESENT_PARAMETERS WindowedParameters(HWND window);
// A full-screen request as a game makes it: 60 Hz, flip, immediate, its own back-buffer format.
D3DPRESENT_PARAMETERS FullScreenParameters(HWND window);
// `parameters` made into ones that no device can take: each change is outside what a device
// may be asked for (more back buffers than the most there can be, a compressed format for them,
// a multisample quality beyond every level), and devices differ in which of them they check.
D3DPRESENT_PARAMETERS Impossible(D3DPRESENT_PARAMETERS parameters);

// The real device behind a device or its proxy: the one a resource's GetDevice hands back.
ComPtr<IDirect3DDevice9> RealDeviceOf(IDirect3DDevice9* device);
// The presentation the real device's swap chain was made with.
D3DPRESENT_PARAMETERS PresentedParameters(IDirect3DDevice9* device);

// An adapter without the game: its state is what the test sets, the HotPosition file is
// the test's, and teleports are counted.
class TestAdapter : public IGameProcessor {
  public:
    int32_t gameState = GAME_STATE_FREE_ROAM_OR_RACE;
    std::atomic<int> gameStateReads{0};
    std::wstring hotPositionPath = L"HotPosition.txt";
    int teleports = 0;

    int32_t GetGameState() override {
        ++gameStateReads;
        return gameState;
    }
    void Initialize() override {}
    std::array<float, 3> GetCarPosition() override { return {}; }
    void Teleport(const GamePosition&) override { ++teleports; }
    void RequestHotPositionSave() override {}
    std::wstring GetHotPositionPath() override { return hotPositionPath; }
    std::string GetEditionName() override { return "Carbon"; }
};

// Installs a game adapter as the process's active one for a test's duration.
class ActiveAdapter {
  public:
    enum class Edition { None, Carbon, World };
    explicit ActiveAdapter(Edition edition);
    // The test's own adapter (the test keeps a pointer to it).
    explicit ActiveAdapter(std::unique_ptr<TestAdapter> adapter);
    ActiveAdapter(const ActiveAdapter&) = delete;
    ActiveAdapter& operator=(const ActiveAdapter&) = delete;
    ~ActiveAdapter();
};

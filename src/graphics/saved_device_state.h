#pragma once

#include <windows.h>

#include <d3d9.h>
#include <wrl/client.h>

#include <array>
#include <utility>

// The device states the overlay's drawing sets, in two state blocks recorded once per device
// (and again after each reset): one takes the game's values of them each frame and gives them
// back, the other sets the text's. Both hold plain values (render, texture-stage and sampler
// states, the stream frequency, the viewport and scissor rectangle), none of the game's
// objects, so nothing of the game's is held between frames. Released before a reset, as state
// blocks must be. Used on the thread that draws; nothing here throws.
class OverlayStateBlocks {
  public:
    // `renderTargets`: how many the device draws into at once (its NumSimultaneousRTs).
    HRESULT Record(IDirect3DDevice9* device, DWORD renderTargets) noexcept;
    void Release() noexcept;
    bool Recorded() const { return gameValues && textValues; }

    IDirect3DStateBlock9* GameValues() const { return gameValues.Get(); }
    IDirect3DStateBlock9* TextValues() const { return textValues.Get(); }
    // How many render targets the device draws into at once.
    DWORD RenderTargets() const { return renderTargets; }

    // True the first time only: a failure to save the state is told once per device.
    bool FirstSaveFailure() noexcept { return !std::exchange(saveFailureSeen, true); }

  private:
    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> gameValues;
    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> textValues;
    DWORD renderTargets = 1;
    bool saveFailureSeen = false;
};

// One frame's hand-back of the game's device state around the overlay's drawing: everything
// the drawing may change is taken at construction, before anything is changed, and given back
// by Restore or destruction. The values go through the device's OverlayStateBlocks; the
// objects the game has bound (stage 0's texture, the shaders, the vertex declaration, stream
// 0, render targets 0 to 3, the depth-stencil surface) through a state block of this frame and
// the device's own getters, and are let go of at the hand-back.
class SavedDeviceState {
  public:
    SavedDeviceState(IDirect3DDevice9* device, OverlayStateBlocks& blocks) noexcept;
    SavedDeviceState(const SavedDeviceState&) = delete;
    SavedDeviceState& operator=(const SavedDeviceState&) = delete;
    ~SavedDeviceState() { Restore(); }

    // Whether the state could be taken: without it nothing may be changed. When not, the call
    // that failed and its result.
    bool Saved() const { return saved; }
    const wchar_t* FailedCall() const { return failedCall; }
    HRESULT FailedResult() const { return failedResult; }

    // Draws into `backBuffer` alone, all of it: render targets 1 to 3 unbound, no depth
    // surface when the game's target was another, a viewport over the whole buffer.
    HRESULT TargetBackBuffer(IDirect3DSurface9* backBuffer, const D3DSURFACE_DESC& description) noexcept;
    // Gives the state back (once); returns the first failure.
    HRESULT Restore() noexcept;

  private:
    bool Take(const wchar_t* call, HRESULT result) noexcept;

    static constexpr DWORD MAX_RENDER_TARGETS = 4;

    IDirect3DDevice9* device;
    OverlayStateBlocks& blocks;
    bool saved = false;
    const wchar_t* failedCall = L"";
    HRESULT failedResult = S_OK;
    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> bindings;
    std::array<Microsoft::WRL::ComPtr<IDirect3DSurface9>, MAX_RENDER_TARGETS> renderTargets;
    Microsoft::WRL::ComPtr<IDirect3DSurface9> depthStencil;
    bool targetChanged = false;
    bool othersUnbound = false;
};

// A scene around drawing at presentation time: begun when the device can begin one, and
// ended at destruction. When the game is itself inside a scene, BeginScene fails and the
// drawing happens inside the game's scene, which it leaves open for the game to end.
class SceneBracket {
  public:
    explicit SceneBracket(IDirect3DDevice9* device) noexcept
        : device(device), begun(SUCCEEDED(device->BeginScene())) {}
    SceneBracket(const SceneBracket&) = delete;
    SceneBracket& operator=(const SceneBracket&) = delete;
    ~SceneBracket() {
        if (begun) device->EndScene();
    }

  private:
    IDirect3DDevice9* device;
    bool begun;
};

#pragma once

#include <windows.h>

#include <d3d9.h>
#include <wrl/client.h>

#include <array>
#include <utility>

// What the overlay's hand-back of the game's state keeps of a device between frames: how many
// render targets the device draws into at once, and whether a failure to save the state was
// told. No Direct3D object: a reset, made through whatever pointer, finds nothing of the
// overlay's that it requires released (state blocks included). Used on the thread that draws;
// nothing here throws.
class OverlayHandBack {
  public:
    // Before the first frame on `device` and after each successful reset (the device's
    // capabilities are read the first time only: a reset keeps them). Until then, and from
    // Suspend on, no frame is drawn.
    HRESULT Prepare(IDirect3DDevice9* device) noexcept;
    // Before a reset: a failed one may leave the device lost, and its frames without the overlay.
    void Suspend() noexcept { prepared = false; }
    bool Prepared() const { return prepared; }

    // How many render targets the device draws into at once (its NumSimultaneousRTs).
    DWORD RenderTargets() const { return renderTargets; }

    // True the first time only: a failure to save the state is told once per device.
    bool FirstSaveFailure() noexcept { return !std::exchange(saveFailureSeen, true); }

  private:
    DWORD renderTargets = 0; // not known yet
    bool prepared = false;
    bool saveFailureSeen = false;
};

// Sets the text's states, whatever the game left set: blended, pre-transformed, textured
// triangles, no shaders. The states a SavedDeviceState takes back.
void SetTextStates(IDirect3DDevice9* device) noexcept;

// One frame's hand-back of the game's device state around the overlay's drawing: everything
// the drawing may change is taken at construction, before anything is changed, and given back
// by Restore or destruction. The states the text sets (render, texture-stage and sampler
// states, the stream frequency, the viewport and scissor rectangle) and the objects the game
// has bound that it changes (stage 0's texture, the shaders, the vertex declaration, stream 0)
// go into one state block recorded for this frame, which is captured and released at the
// hand-back; render targets 0 to 3 and the depth-stencil surface through the device's getters.
// Nothing of the game's is held, and no state block is alive, past the frame.
class SavedDeviceState {
  public:
    SavedDeviceState(IDirect3DDevice9* device, OverlayHandBack& handBack) noexcept;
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
    bool saved = false;
    const wchar_t* failedCall = L"";
    HRESULT failedResult = S_OK;
    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> gameStates;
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

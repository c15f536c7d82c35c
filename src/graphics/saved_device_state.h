#pragma once

#include <windows.h>

#include <d3d9.h>
#include <wrl/client.h>

// Everything of the game's device state that drawing on its device may change, held from
// construction (taken before anything is changed) until Restore or destruction, which give it
// back: every state a D3DSBT_ALL state block captures, and what no state block holds (render
// target 0, the depth-stencil surface, the viewport, the scissor rectangle). Nothing is kept
// after the hand-back, so the game's resources are not held past the frame. Used on the
// thread that draws; nothing here throws.
class SavedDeviceState {
  public:
    explicit SavedDeviceState(IDirect3DDevice9* device) noexcept;
    SavedDeviceState(const SavedDeviceState&) = delete;
    SavedDeviceState& operator=(const SavedDeviceState&) = delete;
    ~SavedDeviceState() { Restore(); }

    // Whether the state could be taken: without it nothing may be changed.
    bool Saved() const { return stateBlock != nullptr; }
    // The game's render target 0.
    IDirect3DSurface9* RenderTarget() const { return renderTarget.Get(); }
    // Gives the state back (once); returns the first failure.
    HRESULT Restore() noexcept;

  private:
    IDirect3DDevice9* device;
    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> stateBlock;
    Microsoft::WRL::ComPtr<IDirect3DSurface9> renderTarget;
    Microsoft::WRL::ComPtr<IDirect3DSurface9> depthStencil;
    D3DVIEWPORT9 viewport{};
    RECT scissorRect{};
};

// A scene around drawing at presentation time: begun when the device can begin one, and
// ended at destruction. When the game is itself inside a scene, BeginScene fails and the
// drawing happens inside the game's scene.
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

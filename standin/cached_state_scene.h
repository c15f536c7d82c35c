#pragma once

#include "hot_position_text.h"

#include <d3d9.h>

#include <string>

// The scene of a game that sets its device state once (after creating the device and after
// each reset) and relies on it every frame, skipping calls it believes redundant: a texture
// on stage 0 with anisotropic filtering, a pixel shader, its own vertex buffer and format,
// blending, clockwise culling, the scissor test on with a small rectangle (the lower right)
// and a viewport over the lower half of the screen. Every frame it fills the back buffer,
// draws the road and the car from its buffer and, after Present, reads all of those states
// back: any that someone else changed is reported (`device_state`).
class CachedStateScene {
  public:
    CachedStateScene() = default;
    CachedStateScene(const CachedStateScene&) = delete;
    CachedStateScene& operator=(const CachedStateScene&) = delete;
    ~CachedStateScene() { Release(); }

    // Makes the resources (once) and sets the states; after creation and after each reset.
    void Prepare(IDirect3DDevice9* device, UINT width, UINT height);
    void Draw(IDirect3DDevice9* device, D3DCOLOR sky, int frame, const CarPlacement& car);
    // After Present: reports the states that no longer read as set.
    void Check(IDirect3DDevice9* device, int frame);
    void Release();

  private:
    std::string ChangedStates(IDirect3DDevice9* device) const;

    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DPixelShader9* shader_ = nullptr;
    IDirect3DVertexBuffer9* vertices_ = nullptr;
    D3DVIEWPORT9 viewport_{};
    RECT scissor_{};
    float width_ = 0;
    float height_ = 0;
    std::string lastReported_;
};

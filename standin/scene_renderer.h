#pragma once

#include "cached_state_scene.h"
#include "frame_tap.h"
#include "hot_position_text.h"
#include "json_line.h"

#include <d3d9.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The game's Direct3D 9 side: Direct3DCreate9 and CreateDevice on the game window (windowed,
// or full screen on request), a simple scene drawn and presented every frame, device resets,
// and screenshots of the presented frame read back from the device. With `cachedStates` the
// scene is that of a game that sets its states once (cached_state_scene.h).
class SceneRenderer {
  public:
    SceneRenderer(HWND window, int width, int height, bool fullScreen, bool cachedStates = false);
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    ~SceneRenderer();

    bool Ready() const { return device_ != nullptr; }

    // Draws and presents one frame; the colours follow the game state, a square the car.
    void DrawFrame(int frame, int gameState, const CarPlacement& car);

    void Reset(int width, int height, bool fullScreen);

    // Saves the next frame presented as a PNG (as the system's Direct3D gets it: frame_tap.h);
    // reports the outcome.
    void ShootNextFrame(const std::filesystem::path& path);

    // Releases the device and the Direct3D object (before the module goes away).
    void Release();

  private:
    D3DPRESENT_PARAMETERS Parameters(int width, int height, bool fullScreen) const;
    void ReportPresent(int frame, HRESULT result);
    void DescribeDevice(JsonLine& line, const D3DPRESENT_PARAMETERS& requested) const;
    HRESULT PresentFrame();
    void SaveScreenshot(const std::filesystem::path& path, const TappedFrame& frame);

    HWND window_;
    IDirect3D9* direct3D_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    D3DPRESENT_PARAMETERS parameters_{};
    HRESULT lastPresent_ = S_OK;
    std::unique_ptr<CachedStateScene> cached_;
    std::optional<std::filesystem::path> shotPath_;
};

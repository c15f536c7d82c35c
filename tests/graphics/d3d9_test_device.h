#pragma once

#include <windows.h>

#include <d3d9.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <vector>

// The back buffer's pixels as 0xAARRGGBB, row by row.
struct Pixels {
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> argb;

    uint32_t At(UINT x, UINT y) const { return argb[size_t{y} * width + x]; }
    bool operator==(const Pixels&) const = default;
};

// The back buffer of `device` (its top-left width × height), through a system-memory copy;
// empty when it cannot be read.
Pixels ReadBackBuffer(IDirect3DDevice9* device, UINT width, UINT height);
// The pixels of `target`, a render target of `device` of that size, read the same way.
Pixels ReadRenderTarget(IDirect3DDevice9* device, IDirect3DSurface9* target, UINT width, UINT height);

// Runs `present` (the game's Present through a proxy of `real`, or `real`'s own, by the device
// or its swap chain) and returns what the real device was handed: its back buffer read just
// before its first real Present runs, in the method tables of the real device and its implicit
// swap chain for the call. After a Present the back buffer holds the frame only on some
// implementations; before it, on every one. Empty when no real Present came.
Pixels ReadAsPresented(IDirect3DDevice9* real, const std::function<void()>& present);

// A real Direct3D 9 device on a hidden window (Wine's d3d9 over Mesa under test), with a
// back buffer to draw into and read back. `extended` makes a Direct3D 9Ex device; `behaviour`
// is its creation flags.
class TestDevice {
  public:
    static constexpr UINT WIDTH = 640;
    static constexpr UINT HEIGHT = 200;

    explicit TestDevice(bool extended = false, DWORD behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;
    ~TestDevice();

    IDirect3DDevice9* get() const { return device_.Get(); }
    HRESULT CreationResult() const { return created_; }

    // Clears the back buffer, runs `draw` between BeginScene and EndScene, and reads the
    // back buffer back.
    Pixels Draw(D3DCOLOR background, const std::function<void()>& draw);
    HRESULT Reset();
    // The device's reference count, as resources made on it raise it.
    ULONG References() const;

  private:
    D3DPRESENT_PARAMETERS Parameters() const;

    HWND window_ = nullptr;
    Microsoft::WRL::ComPtr<IDirect3DDevice9> device_;
    HRESULT created_ = E_FAIL;
};

/*
 * Presents one frame and copies its pixels just before the real device's own Present runs.
 * PresentAndTap finds the real device, patches its Present slot and leaves the caller's frame in
 * pendingFrame; the call then reaches TapPresent, which reads the back buffer and goes on to the
 * saved original. The two namespace-level pointers carry this state with no lock, so taps must not
 * overlap.
 */
#include "frame_tap.h"

#include "graphics/method_patch.h"

namespace {

// Index in the IDirect3DDevice9 method table, counted from QueryInterface at 0. The signature
// below has to match that slot, because the original is called through a plain pointer.
constexpr int PRESENT_SLOT = 17;
using PresentMethod = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND,
                                                  const RGNDATA*);

PresentMethod realPresent = nullptr;
TappedFrame* pendingFrame = nullptr;

// Reads a back buffer of 32-bit pixels (X8R8G8B8 or A8R8G8B8) through a system-memory copy.
HRESULT ReadBackBuffer(IDirect3DDevice9* device, TappedFrame& frame) {
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC description = {};
    HRESULT result = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (SUCCEEDED(result)) result = backBuffer->GetDesc(&description);
    if (SUCCEEDED(result) && description.Format != D3DFMT_X8R8G8B8 && description.Format != D3DFMT_A8R8G8B8)
        result = E_NOTIMPL;
    if (SUCCEEDED(result))
        result = device->CreateOffscreenPlainSurface(description.Width, description.Height,
                                                     description.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    if (SUCCEEDED(result)) result = device->GetRenderTargetData(backBuffer, copy);
    D3DLOCKED_RECT locked = {};
    if (SUCCEEDED(result)) result = copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (SUCCEEDED(result)) {
        frame.width = description.Width;
        frame.height = description.Height;
        frame.rgb.assign(std::size_t{frame.width} * frame.height * 3, 0);
        for (UINT row = 0; row < frame.height; ++row) {
            // Rows are stepped by Pitch, which may be larger than width * 4. A pixel lies in
            // memory as blue, green, red, then alpha or filler, so bytes 10 20 30 FF become 30 20
            // 10.
            const auto* source = static_cast<const std::uint8_t*>(locked.pBits) + row * locked.Pitch;
            std::uint8_t* target = &frame.rgb[std::size_t{row} * frame.width * 3];
            for (UINT column = 0; column < frame.width; ++column) {
                target[column * 3 + 0] = source[column * 4 + 2];
                target[column * 3 + 1] = source[column * 4 + 1];
                target[column * 3 + 2] = source[column * 4 + 0];
            }
        }
        copy->UnlockRect();
    }
    if (copy) copy->Release();
    if (backBuffer) backBuffer->Release();
    return result;
}

HRESULT STDMETHODCALLTYPE TapPresent(IDirect3DDevice9* device, const RECT* source, const RECT* target,
                                     HWND window, const RGNDATA* dirty) {
    // Cleared after the first read, so a further Present within the same call leaves the copied
    // frame alone.
    if (pendingFrame) {
        pendingFrame->result = ReadBackBuffer(device, *pendingFrame);
        pendingFrame = nullptr;
    }
    return realPresent(device, source, target, window, dirty);
}

IDirect3DDevice9* RealDevice(IDirect3DDevice9* device) {
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DDevice9* real = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        // GetDevice adds a reference, which the caller has to release.
        backBuffer->GetDevice(&real);
        backBuffer->Release();
    }
    return real;
}

} // namespace

HRESULT PresentAndTap(IDirect3DDevice9* device, TappedFrame& frame) {
    frame = {};
    IDirect3DDevice9* real = RealDevice(device);
    // The frame was reset above, so its result stays E_FAIL here.
    if (real == nullptr) return device->Present(nullptr, nullptr, nullptr, nullptr);
    HRESULT result;
    {
        const MethodPatch patch(real, PRESENT_SLOT, reinterpret_cast<void*>(&TapPresent));
        realPresent = patch.Original<PresentMethod>();
        pendingFrame = &frame;
        result = device->Present(nullptr, nullptr, nullptr, nullptr);
        // Present may return without reaching the hook; the pointer must not outlive the caller's
        // frame.
        pendingFrame = nullptr;
    }
    real->Release();
    return result;
}

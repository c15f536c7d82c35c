/*
 * Opens a real Direct3D 9 device on a window it never shows, lets tests draw into it, and copies
 * pixels into plain memory where they can be compared. Reads go through ReadRenderTarget, and a
 * failed one gives an empty Pixels. ReadAsPresented works inside a Present call instead: it swaps
 * two method-table entries for functions that read the back buffer and then call the originals.
 * Those functions get their context from namespace-level variables, so calls of ReadAsPresented
 * must not nest or overlap.
 */
#include "graphics/d3d9_test_device.h"

#include "graphics/method_patch.h"

#include <optional>

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"VantorTestDeviceWindow";

void RegisterWindowClass() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = WINDOW_CLASS;
    RegisterClassW(&windowClass); // fails harmlessly when registered already
}

// Method-table positions count from zero, with IUnknown's three methods at 0 to 2. Present is the
// swap chain's first own method, hence 3, and the device's fifteenth, hence 17.
constexpr int PRESENT_SLOT = 17;
constexpr int SWAP_CHAIN_PRESENT_SLOT = 3;
using PresentMethod = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND,
                                                  const RGNDATA*);
using SwapChainPresentMethod = HRESULT(STDMETHODCALLTYPE*)(IDirect3DSwapChain9*, const RECT*, const RECT*,
                                                           HWND, const RGNDATA*, DWORD);
PresentMethod realPresent = nullptr;
SwapChainPresentMethod realSwapChainPresent = nullptr;
IDirect3DDevice9* tappedDevice = nullptr;
std::optional<Pixels>* pendingRead = nullptr;

// The back buffer of the tapped device, at its first real Present of the call.
void ReadPending() {
    // One Present can pass through both patched methods if the device's calls the swap chain's;
    // only the first reads. A failed read also fills the optional, so it is not tried again.
    if (pendingRead == nullptr || pendingRead->has_value()) return;
    Microsoft::WRL::ComPtr<IDirect3DSurface9> backBuffer;
    D3DSURFACE_DESC size{};
    if (SUCCEEDED(tappedDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.GetAddressOf())))
        backBuffer->GetDesc(&size);
    *pendingRead = ReadBackBuffer(tappedDevice, size.Width, size.Height);
}

HRESULT STDMETHODCALLTYPE ReadingPresent(IDirect3DDevice9* device, const RECT* source, const RECT* target,
                                         HWND window, const RGNDATA* dirty) {
    ReadPending();
    return realPresent(device, source, target, window, dirty);
}

HRESULT STDMETHODCALLTYPE ReadingSwapChainPresent(IDirect3DSwapChain9* swapChain, const RECT* source,
                                                  const RECT* target, HWND window, const RGNDATA* dirty,
                                                  DWORD flags) {
    ReadPending();
    return realSwapChainPresent(swapChain, source, target, window, dirty, flags);
}

} // namespace

TestDevice::TestDevice(bool extended, DWORD behaviour) {
    RegisterWindowClass();
    window_ = CreateWindowExW(0, WINDOW_CLASS, L"Vantor test device", WS_OVERLAPPEDWINDOW, 0, 0, WIDTH,
                              HEIGHT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // created_ still holds E_FAIL here, so CreationResult reports a failure and get() gives null.
    if (!window_) return;
    D3DPRESENT_PARAMETERS parameters = Parameters();
    if (extended) {
        Microsoft::WRL::ComPtr<IDirect3D9Ex> direct3D;
        created_ = Direct3DCreate9Ex(D3D_SDK_VERSION, direct3D.GetAddressOf());
        if (FAILED(created_)) return;
        Microsoft::WRL::ComPtr<IDirect3DDevice9Ex> device;
        created_ = direct3D->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, behaviour,
                                            &parameters, nullptr, device.GetAddressOf());
        device_ = device;
    } else {
        Microsoft::WRL::ComPtr<IDirect3D9> direct3D;
        // Direct3DCreate9 returns a reference the caller owns; Attach takes it without adding
        // another. The local may go at the end of the block, since the device keeps its own
        // reference to its Direct3D object.
        direct3D.Attach(Direct3DCreate9(D3D_SDK_VERSION));
        if (!direct3D) return;
        created_ = direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, behaviour, &parameters,
                                          device_.GetAddressOf());
    }
}

TestDevice::~TestDevice() {
    // Members are destroyed only after this body, so without the explicit release the window would
    // go while the device still presents to it.
    device_.Reset();
    if (window_) DestroyWindow(window_);
}

D3DPRESENT_PARAMETERS TestDevice::Parameters() const {
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = WIDTH;
    parameters.BackBufferHeight = HEIGHT;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window_;
    parameters.Windowed = TRUE;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

HRESULT TestDevice::Reset() {
    // Built anew for each call, because the runtime may write into the structure it is given.
    D3DPRESENT_PARAMETERS parameters = Parameters();
    return device_->Reset(&parameters);
}

ULONG TestDevice::References() const {
    // COM has no call that reads the count, but Release returns what is left, which equals the
    // count before the AddRef.
    device_->AddRef();
    return device_->Release();
}

Pixels TestDevice::Draw(D3DCOLOR background, const std::function<void()>& draw) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
    // When the scene cannot begin, `draw` is skipped and the result shows the background alone.
    if (SUCCEEDED(device_->BeginScene())) {
        draw();
        device_->EndScene();
    }
    return ReadBackBuffer(device_.Get(), WIDTH, HEIGHT);
}

Pixels ReadBackBuffer(IDirect3DDevice9* device, UINT width, UINT height) {
    Microsoft::WRL::ComPtr<IDirect3DSurface9> backBuffer;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.GetAddressOf()))) return {};
    return ReadRenderTarget(device, backBuffer.Get(), width, height);
}

Pixels ReadRenderTarget(IDirect3DDevice9* device, IDirect3DSurface9* target, UINT width, UINT height) {
    Pixels pixels;
    Microsoft::WRL::ComPtr<IDirect3DSurface9> copy;
    // The CPU cannot lock an ordinary render target, so the pixels go through a system-memory
    // surface. `pixels` gets its size only after the lock succeeds, which keeps it empty on each
    // failure path.
    if (FAILED(device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                   copy.GetAddressOf(), nullptr)) ||
        FAILED(device->GetRenderTargetData(target, copy.Get())))
        return pixels;
    D3DLOCKED_RECT locked = {};
    if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.argb.resize(size_t{width} * height);
    for (UINT y = 0; y < height; ++y) {
        // Pitch counts bytes and may exceed the row's own 640 × 4 = 2560, so the row's start is
        // computed on a byte pointer before the cast.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                            static_cast<ptrdiff_t>(y) * locked.Pitch);
        // The X byte of X8R8G8B8 has no defined value. Forcing it to FF keeps equality of two
        // Pixels about colour: 0x00102030 is stored as 0xFF102030.
        for (UINT x = 0; x < width; ++x) pixels.argb[size_t{y} * width + x] = row[x] | 0xFF000000u;
    }
    copy->UnlockRect();
    return pixels;
}

Pixels ReadAsPresented(IDirect3DDevice9* real, const std::function<void()>& present) {
    std::optional<Pixels> read;
    Microsoft::WRL::ComPtr<IDirect3DSwapChain9> swapChain;
    if (FAILED(real->GetSwapChain(0, swapChain.GetAddressOf()))) return {};
    const MethodPatch devicePresent(real, PRESENT_SLOT, reinterpret_cast<void*>(&ReadingPresent));
    const MethodPatch swapChainPresent(swapChain.Get(), SWAP_CHAIN_PRESENT_SLOT,
                                       reinterpret_cast<void*>(&ReadingSwapChainPresent));
    // The replacements call through these pointers, so they must be set before `present` runs.
    realPresent = devicePresent.Original<PresentMethod>();
    realSwapChainPresent = swapChainPresent.Original<SwapChainPresentMethod>();
    tappedDevice = real;
    pendingRead = &read;
    present();
    // `read` is a local of this call; a pointer left behind would let a later Present write into a
    // dead object.
    pendingRead = nullptr;
    return read.value_or(Pixels{});
}

/*
 * Supplies the proxy tests with windows that record messages, presentation parameters, a way from
 * a proxy to its real device, and an active game adapter. A window procedure finds its record
 * through the window's user data, which the TestWindow constructor sets once the window exists.
 * ActiveAdapter works on the process-wide activeGameProcessor, so the lifetimes of two of them
 * should not overlap.
 */
#include "graphics/d3d9_test_support.h"

#include "games/carbon_game_processor.h"
#include "games/module_state.h"
#include "games/world_game_processor.h"
#include "graphics/overlay_painter.h"
#include "menu/menu_renderer.h"

namespace {

LRESULT Record(bool unicodeProcedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* received = reinterpret_cast<TestWindow::Received*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages sent while CreateWindow is still running arrive before the user data is set; they
    // are answered with 0 and not counted.
    if (received == nullptr) return 0;
    ++received->count;
    received->byUnicodeProcedure = unicodeProcedure;
    received->message = message;
    received->wParam = wParam;
    received->lParam = lParam;
    return message == WM_APP ? TestWindow::APP_ANSWER : 0;
}

LRESULT CALLBACK AnsiProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only WM_CHAR, whose character code the system converts between ANSI and Unicode windows, and
    // messages from WM_USER up are recorded. WM_APP lies above WM_USER and so is among them. The
    // rest get default handling and leave the count alone.
    if (message == WM_CHAR || message >= WM_USER) return Record(false, window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK UnicodeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR || message >= WM_USER) return Record(true, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr char ANSI_CLASS[] = "VantorProxyTestAnsi";
constexpr wchar_t UNICODE_CLASS[] = L"VantorProxyTestUnicode";

} // namespace

bool MethodsIn(const void* object, HMODULE module) {
    if (object == nullptr) return false;
    // A COM object begins with the pointer to its method table, so the first word tells which
    // class implements it.
    const void* methods = *static_cast<void* const*>(object);
    MEMORY_BASIC_INFORMATION info{};
    // For memory mapped from an executable or DLL, the allocation base is the module's load
    // address, which is also the value of its HMODULE.
    return VirtualQuery(methods, &info, sizeof info) != 0 && info.AllocationBase == module;
}

TestWindow::TestWindow(CharacterSet characterSet) {
    // Registering with the W or the A function decides whether the system treats the window as
    // Unicode. From the second window of a kind on, registration fails and the class already
    // present is used.
    if (characterSet == CharacterSet::Unicode) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = UnicodeProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = UNICODE_CLASS;
        RegisterClassW(&windowClass);
        window_ = CreateWindowW(UNICODE_CLASS, L"proxy test", WS_OVERLAPPEDWINDOW, 0, 0, 160, 120, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    } else {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = AnsiProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = ANSI_CLASS;
        RegisterClassA(&windowClass);
        window_ = CreateWindowA(ANSI_CLASS, "proxy test", WS_OVERLAPPEDWINDOW, 0, 0, 160, 120, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(received_.get()));
}

TestWindow::~TestWindow() {
    // The record outlives the window: received_ is destroyed after this body, so messages sent
    // during destruction still find it.
    if (window_ != nullptr) DestroyWindow(window_);
}

WNDPROC TestWindow::ownProcedure() const {
    return IsWindowUnicode(window_) ? UnicodeProcedure : AnsiProcedure;
}

LRESULT TestWindow::SendApp(WPARAM wParam, LPARAM lParam) const {
    return SendMessageW(window_, WM_APP, wParam, lParam);
}

D3DPRESENT_PARAMETERS WindowedParameters(HWND window) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

D3DPRESENT_PARAMETERS FullScreenParameters(HWND window) {
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window);
    parameters.BackBufferWidth = 320;
    parameters.BackBufferHeight = 240;
    parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    parameters.Windowed = FALSE;
    // Direct3D accepts a refresh rate other than 0 only for full-screen modes, so a switch to
    // windowed mode has to clear this as well.
    parameters.FullScreen_RefreshRateInHz = 60;
    return parameters;
}

D3DPRESENT_PARAMETERS Impossible(D3DPRESENT_PARAMETERS parameters) {
    // `parameters` is a copy, so the caller's structure stays usable. The maximum is 3, which
    // makes this a request for 4 back buffers.
    parameters.BackBufferCount = D3DPRESENT_BACK_BUFFERS_MAX + 1;
    parameters.BackBufferFormat = D3DFMT_DXT1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD; // multisampling needs it
    parameters.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
    parameters.MultiSampleQuality = 0xFFFF;
    return parameters;
}

// Depends on surfaces being handed out unwrapped, so that GetDevice answers with the real device.
// The surface goes on return and the caller holds one reference to the device; the result is null
// if the surface could not be made.
ComPtr<IDirect3DDevice9> RealDeviceOf(IDirect3DDevice9* device) {
    ComPtr<IDirect3DSurface9> surface;
    ComPtr<IDirect3DDevice9> real;
    if (SUCCEEDED(
            device->CreateOffscreenPlainSurface(1, 1, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr)))
        surface->GetDevice(&real);
    return real;
}

D3DPRESENT_PARAMETERS PresentedParameters(IDirect3DDevice9* device) {
    D3DPRESENT_PARAMETERS parameters{};
    ComPtr<IDirect3DSwapChain9> swapChain;
    // On failure the structure stays all zero, which shows up in the callers' comparisons.
    if (SUCCEEDED(device->GetSwapChain(0, &swapChain))) swapChain->GetPresentParameters(&parameters);
    return parameters;
}

namespace {

// The module's life cycle hands the device proxies the menu's drawing; these tests stand in
// for it.
void PaintActiveMenu(OverlayCanvas& canvas) { RenderMenu(activeGameProcessor.get(), canvas); }

} // namespace

ActiveAdapter::ActiveAdapter(Edition edition) {
    // The painter stays installed after the adapter is gone; it looks up activeGameProcessor at
    // each call and then passes null to RenderMenu.
    SetOverlayPainter(&PaintActiveMenu);
    switch (edition) {
    case Edition::None:
        activeGameProcessor.reset();
        break;
    case Edition::Carbon:
        activeGameProcessor = std::make_unique<CarbonGameProcessor>();
        break;
    case Edition::World:
        activeGameProcessor = std::make_unique<WorldGameProcessor>();
        break;
    }
}

ActiveAdapter::ActiveAdapter(std::unique_ptr<TestAdapter> adapter) {
    SetOverlayPainter(&PaintActiveMenu);
    // The global now owns the adapter, so a pointer kept by the test is valid only until this
    // object is destroyed or another adapter is installed.
    activeGameProcessor = std::move(adapter);
}

ActiveAdapter::~ActiveAdapter() { activeGameProcessor.reset(); }

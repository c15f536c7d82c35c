/*
 * Draws a simple road and car through Direct3D 9 and reports how the device behaves. The
 * constructor creates the interface and the device; if either fails, device_ stays null and
 * drawing, reset and screenshots stop early. parameters_ holds what the last create or reset call
 * left in it, and frame sizes and the screenshot source follow from that rather than from the
 * request. With cachedStates on, a CachedStateScene does the drawing and is prepared again after
 * each successful reset. Release gives up the scene, the device and the interface in that order.
 */
#include "scene_renderer.h"

#include "event_output.h"
#include "object_origin.h"
#include "png_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// The members must keep the order that SCREEN_VERTEX_FVF describes, position with rhw and then
// colour, since the device reads these bytes directly.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};
// XYZRHW marks positions as already in screen pixels, so no transform or lighting applies to them.
constexpr DWORD SCREEN_VERTEX_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Returns the line it was given, so that callers can go on adding fields.
JsonLine& ResultField(JsonLine& line, HRESULT result) {
    return line.Hex("result", static_cast<std::uint32_t>(result)).Flag("ok", SUCCEEDED(result));
}

} // namespace

SceneRenderer::SceneRenderer(HWND window, int width, int height, bool fullScreen, bool cachedStates)
    : window_(window) {
    if (cachedStates) cached_ = std::make_unique<CachedStateScene>();
    direct3D_ = Direct3DCreate9(D3D_SDK_VERSION);
    Report(
        JsonLine("direct3d").Flag("created", direct3D_ != nullptr).Text("origin", ObjectOrigin(direct3D_)));
    if (!direct3D_) return;

    parameters_ = Parameters(width, height, fullScreen);
    // Kept because the call gets parameters_ by pointer and may write to it; the comparison below
    // shows whether anything changed.
    D3DPRESENT_PARAMETERS requested = parameters_;
    HRESULT result = direct3D_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                             D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters_, &device_);
    // From here on a null device_ is the one sign that there is no device.
    if (FAILED(result)) device_ = nullptr;
    JsonLine line("device_created");
    DescribeDevice(ResultField(line, result), requested);
    line.Text("origin", ObjectOrigin(device_))
        .Flag("parameters_changed", std::memcmp(&requested, &parameters_, sizeof requested) != 0);
    Report(line);
    if (device_ && cached_)
        cached_->Prepare(device_, parameters_.BackBufferWidth, parameters_.BackBufferHeight);
}

SceneRenderer::~SceneRenderer() { Release(); }

// The game asks for a window of the given size or for the whole screen in its present mode
// (no mode change, so other programs on the display are left alone).
D3DPRESENT_PARAMETERS SceneRenderer::Parameters(int width, int height, bool fullScreen) const {
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = static_cast<UINT>(width);
    parameters.BackBufferHeight = static_cast<UINT>(height);
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    // The copy swap effect allows just one back buffer.
    parameters.BackBufferCount = 1;
    // Copy keeps the presented image in the back buffer, where screenshots read it.
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    parameters.hDeviceWindow = window_;
    parameters.Windowed = TRUE;
    parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // Present does not wait for the display's refresh.
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    D3DDISPLAYMODE mode = {};
    // If the display mode cannot be read, the result stays a window of the given size.
    if (fullScreen && SUCCEEDED(direct3D_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
        parameters.BackBufferWidth = mode.Width;
        parameters.BackBufferHeight = mode.Height;
        parameters.BackBufferFormat = mode.Format;
        // Set only for full screen; a windowed device needs a rate of 0, which the zeroed
        // structure already has.
        parameters.FullScreen_RefreshRateInHz = mode.RefreshRate;
        parameters.Windowed = FALSE;
    }
    return parameters;
}

// What the device was asked for, what the parameters hold after the call (a module may
// rewrite them) and what the device's swap chain really runs with.
void SceneRenderer::DescribeDevice(JsonLine& line, const D3DPRESENT_PARAMETERS& requested) const {
    line.Flag("requested_windowed", requested.Windowed != FALSE)
        .Number("width", parameters_.BackBufferWidth)
        .Number("height", parameters_.BackBufferHeight)
        .Flag("windowed", parameters_.Windowed != FALSE)
        .Number("swap_effect", parameters_.SwapEffect)
        .Number("back_buffer_format", parameters_.BackBufferFormat);
    IDirect3DSwapChain9* swapChain = nullptr;
    D3DPRESENT_PARAMETERS actual = {};
    // Also called after a failed creation, when there is no device to ask; the device_ fields are
    // then absent from the line.
    if (device_ && SUCCEEDED(device_->GetSwapChain(0, &swapChain))) {
        if (SUCCEEDED(swapChain->GetPresentParameters(&actual))) {
            line.Flag("device_windowed", actual.Windowed != FALSE)
                .Number("device_width", actual.BackBufferWidth)
                .Number("device_height", actual.BackBufferHeight);
        }
        // GetSwapChain added a reference. Without this release it would be left over when the
        // device is given up.
        swapChain->Release();
    }
}

void SceneRenderer::DrawFrame(int frame, int gameState, const CarPlacement& car) {
    if (!device_) return;
    // The size the device call left behind, so the scene fills the back buffer even if a module
    // changed the request.
    float width = static_cast<float>(parameters_.BackBufferWidth);
    float height = static_cast<float>(parameters_.BackBufferHeight);
    // The background tells the states apart in a screenshot: blue for game state 6, purple for the
    // others.
    D3DCOLOR sky = gameState == 6 ? D3DCOLOR_XRGB(40, 90, 150) : D3DCOLOR_XRGB(60, 30, 80);
    // In this mode the scene object replaces all the drawing below, the Clear included. Its Check
    // runs after Present.
    if (cached_) {
        cached_->Draw(device_, sky, frame, car);
        ReportPresent(frame, device_->Present(nullptr, nullptr, nullptr, nullptr));
        cached_->Check(device_, frame);
        return;
    }
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, sky, 1.0f, 0);
    // If the scene cannot begin, nothing is drawn, but Present still runs and its result is still
    // reported.
    if (SUCCEEDED(device_->BeginScene())) {
        // Set again in each frame, so the drawing does not depend on states left by other code.
        // Without culling, the winding of the strips does not matter.
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device_->SetTexture(0, nullptr);
        device_->SetFVF(SCREEN_VERTEX_FVF);

        // The road: a trapezoid to the horizon.
        D3DCOLOR road = D3DCOLOR_XRGB(70, 70, 70);
        // The corners alternate between bottom and horizon so that the strip's two triangles fill
        // the shape. At 800 by 600 they are (40, 600), (360, 270), (760, 600) and (440, 270).
        ScreenVertex roadStrip[] = {
            {width * 0.05f, height, 0.5f, 1.0f, road},
            {width * 0.45f, height * 0.45f, 0.5f, 1.0f, road},
            {width * 0.95f, height, 0.5f, 1.0f, road},
            {width * 0.55f, height * 0.45f, 0.5f, 1.0f, road},
        };
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, roadStrip, sizeof(ScreenVertex));

        // The car: a red square whose place follows its x and z, with a wobble to show frames.
        float cx = width * 0.5f + std::fmod(car.x, width * 0.4f) + std::sin(frame * 0.1f) * 4.0f;
        // The remainders keep the car on screen however far it drives. At 800 by 600, x = 500
        // moves it 180 right of the centre and x = -500 moves it 180 left, before the wobble of up
        // to 4 pixels. Only the size of z counts, so cy stays above 300 and at most 480.
        float cy = height * 0.8f - std::fmod(std::fabs(car.z), height * 0.3f);
        // Half the side: 32 at a width of 800, for a square of 64 pixels.
        float s = width * 0.04f;
        D3DCOLOR red = D3DCOLOR_XRGB(220, 30, 30);
        ScreenVertex carStrip[] = {
            {cx - s, cy + s, 0.5f, 1.0f, red},
            {cx - s, cy - s, 0.5f, 1.0f, red},
            {cx + s, cy + s, 0.5f, 1.0f, red},
            {cx + s, cy - s, 0.5f, 1.0f, red},
        };
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, carStrip, sizeof(ScreenVertex));
        device_->EndScene();
    }
    ReportPresent(frame, device_->Present(nullptr, nullptr, nullptr, nullptr));
}

void SceneRenderer::ReportPresent(int frame, HRESULT result) {
    // Reports changes only, not every frame. After S_OK, the results device lost, device lost,
    // S_OK give two lines: one for the loss and one for the recovery.
    if (result != lastPresent_) {
        JsonLine line("present");
        ResultField(line, result).Number("frame", frame);
        Report(line);
        lastPresent_ = result;
    }
}

void SceneRenderer::Reset(int width, int height, bool fullScreen) {
    if (!device_) {
        Report(JsonLine("device_reset").Flag("ok", false).Text("reason", "no device"));
        return;
    }
    // Built afresh from the arguments, so values a module wrote into the earlier parameters are
    // not carried into this request.
    parameters_ = Parameters(width, height, fullScreen);
    D3DPRESENT_PARAMETERS requested = parameters_;
    HRESULT result = device_->Reset(&parameters_);
    JsonLine line("device_reset");
    DescribeDevice(ResultField(line, result), requested);
    Report(line);
    // Prepared only after a successful reset, with the size the device ended up with.
    if (SUCCEEDED(result) && cached_)
        cached_->Prepare(device_, parameters_.BackBufferWidth, parameters_.BackBufferHeight);
}

namespace {

// Reads a surface of 32-bit pixels (X8R8G8B8 or A8R8G8B8) into RGB rows.
HRESULT ReadPixels(IDirect3DSurface9* surface, const RECT& area, std::vector<std::uint8_t>& rgb) {
    // The area must lie within the surface and rgb is replaced as a whole; if the lock fails, it
    // is left untouched.
    D3DLOCKED_RECT locked = {};
    HRESULT result = surface->LockRect(&locked, &area, D3DLOCK_READONLY);
    if (FAILED(result)) return result;
    LONG width = area.right - area.left;
    LONG height = area.bottom - area.top;
    rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    for (LONG row = 0; row < height; ++row) {
        // Rows are found by Pitch, which can be larger than width * 4.
        const auto* source = static_cast<const std::uint8_t*>(locked.pBits) + row * locked.Pitch;
        for (LONG column = 0; column < width; ++column) {
            std::uint8_t* target = &rgb[(static_cast<std::size_t>(row) * width + column) * 3];
            // The pixels lie in memory as blue, green, red, unused. The car's red (220, 30, 30) is
            // stored as 1E 1E DC 00 and comes out as DC 1E 1E.
            target[0] = source[column * 4 + 2];
            target[1] = source[column * 4 + 1];
            target[2] = source[column * 4 + 0];
        }
    }
    surface->UnlockRect();
    return S_OK;
}

} // namespace

// The window's pixels as the display shows them; only a shown window has any.
HRESULT SceneRenderer::ReadWindowPixels(std::vector<std::uint8_t>& rgb, UINT& width, UINT& height) {
    if (!IsWindowVisible(window_)) return E_FAIL;
    RECT client = {};
    GetClientRect(window_, &client);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    width = static_cast<UINT>(client.right);
    height = static_cast<UINT>(client.bottom);
    HDC windowDc = GetDC(window_);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    // A negative height makes the bitmap top-down, the row order EncodePng expects.
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Stays a failure unless both the bitmap and the copy succeed.
    HRESULT result = E_FAIL;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memoryDc, bitmap);
        if (BitBlt(memoryDc, 0, 0, static_cast<int>(width), static_cast<int>(height), windowDc, 0, 0,
                   SRCCOPY)) {
            // GDI may still hold the copy in its batch; the flush completes it before bits is read
            // directly.
            GdiFlush();
            rgb.assign(std::size_t{width} * height * 3, 0);
            const auto* source = static_cast<const std::uint8_t*>(bits);
            // Rows of 32-bit pixels have no padding, so one index runs through the whole image.
            for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
                rgb[i * 3 + 0] = source[i * 4 + 2];
                rgb[i * 3 + 1] = source[i * 4 + 1];
                rgb[i * 3 + 2] = source[i * 4 + 0];
            }
            result = S_OK;
        }
        // A bitmap must not be deleted while it is selected into a device context, so the previous
        // one goes back first.
        SelectObject(memoryDc, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memoryDc);
    ReleaseDC(window_, windowDc);
    return result;
}

// With the copy swap effect the back buffer still holds the presented frame. A device whose
// parameters were rewritten to discard (the module's windowed mode) no longer has it after
// Present; the frame is then read from the shown window.
HRESULT SceneRenderer::ReadPresentedFrame(std::vector<std::uint8_t>& rgb, UINT& width, UINT& height) {
    IDirect3DSurface9* source = nullptr;
    IDirect3DSurface9* copy = nullptr;
    HRESULT result = S_OK;
    RECT area = {};
    if (parameters_.SwapEffect == D3DSWAPEFFECT_COPY) {
        result = device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &source);
        D3DSURFACE_DESC description = {};
        if (SUCCEEDED(result)) result = source->GetDesc(&description);
        // ReadPixels assumes four bytes per pixel in this order, so other formats are refused.
        if (SUCCEEDED(result) && description.Format != D3DFMT_X8R8G8B8 &&
            description.Format != D3DFMT_A8R8G8B8)
            result = E_NOTIMPL;
        // The back buffer is copied to a system memory surface first. GetRenderTargetData requires
        // that pool, and the same size and format on both sides.
        if (SUCCEEDED(result)) {
            result = device_->CreateOffscreenPlainSurface(
                description.Width, description.Height, description.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr);
        }
        if (SUCCEEDED(result)) result = device_->GetRenderTargetData(source, copy);
        area = {0, 0, static_cast<LONG>(description.Width), static_cast<LONG>(description.Height)};
    } else {
        return ReadWindowPixels(rgb, width, height);
    }
    if (SUCCEEDED(result)) result = ReadPixels(copy, area, rgb);
    width = static_cast<UINT>(area.right - area.left);
    height = static_cast<UINT>(area.bottom - area.top);
    // Reached after a failure at any step above, when either pointer may still be null.
    if (copy) copy->Release();
    if (source) source->Release();
    return result;
}

// Each outcome gives one "screenshot" line, with a reason or error code when there is no picture.
void SceneRenderer::SaveScreenshot(const std::filesystem::path& path) {
    JsonLine line("screenshot");
    line.Wide("path", path.wstring());
    if (!device_) {
        Report(line.Flag("ok", false).Text("reason", "no device"));
        return;
    }
    std::vector<std::uint8_t> rgb;
    UINT width = 0, height = 0;
    HRESULT result = ReadPresentedFrame(rgb, width, height);
    if (FAILED(result)) {
        line.Flag("ok", false).Hex("result", static_cast<std::uint32_t>(result));
        // Names the cause only when a hidden window explains the failure; otherwise the result
        // code stands alone.
        if (parameters_.SwapEffect != D3DSWAPEFFECT_COPY && !IsWindowVisible(window_))
            line.Text("reason",
                      "the device discards presented frames; a shown window (--show-window) is needed");
        Report(line);
        return;
    }
    // 64 bits, because a white 3840 by 2160 frame adds up to 6,345,216,000, more than 32 bits
    // hold.
    std::uint64_t brightness = 0;
    for (std::uint8_t value : rgb) brightness += value;
    auto png = EncodePng(width, height, rgb);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // The stream tests false if the file could not be opened or the write failed. The mean
    // brightness runs from 0 to 255, and 0 means a fully black picture or one too dark to round up
    // to 1.
    line.Flag("ok", static_cast<bool>(file))
        .Text("source", parameters_.SwapEffect == D3DSWAPEFFECT_COPY ? "back buffer" : "window")
        .Number("width", width)
        .Number("height", height)
        .Number("bytes", static_cast<long long>(png.size()))
        .Number("mean_brightness", rgb.empty() ? 0 : static_cast<long long>(brightness / rgb.size()));
    Report(line);
}

// The scene goes first, while the device it was prepared with still exists. Cleared pointers let
// the destructor run after an explicit call without releasing device or interface twice.
void SceneRenderer::Release() {
    if (cached_) cached_->Release();
    if (device_) {
        // The count still held after this release; above 0, something else keeps the device alive.
        ULONG left = device_->Release();
        Report(JsonLine("device_released").Number("references", left));
        device_ = nullptr;
    }
    if (direct3D_) {
        direct3D_->Release();
        direct3D_ = nullptr;
    }
}

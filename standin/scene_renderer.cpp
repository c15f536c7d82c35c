/*
 * Creates a Direct3D 9 device on a window, draws and presents a scene on request, and writes the
 * outcomes as JSON lines. The constructor, Reset and Parameters share one set of presentation
 * parameters, which the Direct3D calls may rewrite; drawing takes its size from what they hold
 * afterwards. A null device marks a failed or released one, and drawing, resetting and requesting
 * a shot test for it first. A requested screenshot waits as a path until the next present, which
 * consumes it. The cached scene is prepared after the device is created and again after each
 * successful reset.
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

// The field order is the one the vertex format below promises: position with rhw first, then the
// diffuse colour. Positions are already in pixels, so no transform applies to them.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};
constexpr DWORD SCREEN_VERTEX_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Returns the line it was given, so that calls can be chained and DescribeDevice goes on filling
// the same line.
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
    // CreateDevice gets parameters_ by address and may change it. The copy keeps what was asked
    // for, so that the two can be compared afterwards.
    D3DPRESENT_PARAMETERS requested = parameters_;
    HRESULT result = direct3D_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                             D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters_, &device_);
    if (FAILED(result)) device_ = nullptr;
    JsonLine line("device_created");
    DescribeDevice(ResultField(line, result), requested);
    line.Text("origin", ObjectOrigin(device_))
        .Flag("parameters_changed", std::memcmp(&requested, &parameters_, sizeof requested) != 0);
    Report(line);
    // Prepare gets the back-buffer size as it stands after CreateDevice, which can differ from the
    // width and height passed in.
    if (device_ && cached_)
        cached_->Prepare(device_, parameters_.BackBufferWidth, parameters_.BackBufferHeight);
}

SceneRenderer::~SceneRenderer() { Release(); }

// The game asks for a window of the given size or for the whole screen in its present mode
// (no mode change, so other programs on the display are left alone).
D3DPRESENT_PARAMETERS SceneRenderer::Parameters(int width, int height, bool fullScreen) const {
    // Zeroed first, so that fields not set below keep their defaults; a windowed device needs the
    // refresh rate to be 0.
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = static_cast<UINT>(width);
    parameters.BackBufferHeight = static_cast<UINT>(height);
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    // The copy swap effect allows just one back buffer.
    parameters.BackBufferCount = 1;
    // Screenshots are read at the real Present (frame_tap.h), whatever the swap effect.
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    parameters.hDeviceWindow = window_;
    parameters.Windowed = TRUE;
    parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    D3DDISPLAYMODE mode = {};
    // If the display mode cannot be read, the windowed settings above stay in force. Otherwise
    // size, format and refresh rate all come from the present mode, and width and height are
    // ignored.
    if (fullScreen && SUCCEEDED(direct3D_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
        parameters.BackBufferWidth = mode.Width;
        parameters.BackBufferHeight = mode.Height;
        parameters.BackBufferFormat = mode.Format;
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
    // GetSwapChain adds a reference, which has to be given back below. When the swap chain or its
    // parameters cannot be had, the device_ fields are left out of the line instead of being
    // reported as zeros.
    IDirect3DSwapChain9* swapChain = nullptr;
    D3DPRESENT_PARAMETERS actual = {};
    if (device_ && SUCCEEDED(device_->GetSwapChain(0, &swapChain))) {
        if (SUCCEEDED(swapChain->GetPresentParameters(&actual))) {
            line.Flag("device_windowed", actual.Windowed != FALSE)
                .Number("device_width", actual.BackBufferWidth)
                .Number("device_height", actual.BackBufferHeight);
        }
        swapChain->Release();
    }
}

void SceneRenderer::DrawFrame(int frame, int gameState, const CarPlacement& car) {
    if (!device_) return;
    float width = static_cast<float>(parameters_.BackBufferWidth);
    float height = static_cast<float>(parameters_.BackBufferHeight);
    // State 6 is free roam and gets a blue sky; other states get a purple one.
    D3DCOLOR sky = gameState == 6 ? D3DCOLOR_XRGB(40, 90, 150) : D3DCOLOR_XRGB(60, 30, 80);
    if (cached_) {
        cached_->Draw(device_, sky, frame, car);
        ReportPresent(frame, PresentFrame());
        // The check comes after the present, so it also sees device states changed while the frame
        // was being presented.
        cached_->Check(device_, frame);
        return;
    }
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, sky, 1.0f, 0);
    if (SUCCEEDED(device_->BeginScene())) {
        // Set again in each frame, so this scene does not depend on the states the previous frame
        // left behind. Without culling, the winding of the strips does not matter.
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device_->SetTexture(0, nullptr);
        device_->SetFVF(SCREEN_VERTEX_FVF);

        // The road: a trapezoid to the horizon.
        D3DCOLOR road = D3DCOLOR_XRGB(70, 70, 70);
        ScreenVertex roadStrip[] = {
            {width * 0.05f, height, 0.5f, 1.0f, road},
            {width * 0.45f, height * 0.45f, 0.5f, 1.0f, road},
            {width * 0.95f, height, 0.5f, 1.0f, road},
            {width * 0.55f, height * 0.45f, 0.5f, 1.0f, road},
        };
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, roadStrip, sizeof(ScreenVertex));

        // The car: a red square whose place follows its x and z, with a wobble to show frames.
        float cx = width * 0.5f + std::fmod(car.x, width * 0.4f) + std::sin(frame * 0.1f) * 4.0f;
        // The distance wraps at 0.3 of the height. With a height of 480 and z = -200, 200 modulo
        // 144 is 56, so the centre lies at about 384 - 56 = 328.
        float cy = height * 0.8f - std::fmod(std::fabs(car.z), height * 0.3f);
        // Half the side of the square: at a width of 640 it is about 26 pixels, giving a square
        // some 51 pixels wide.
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
    // Presents even when BeginScene failed, so the present result is still followed and a waiting
    // screenshot is still taken.
    ReportPresent(frame, PresentFrame());
}

// Reports a result only when it differs from the previous one. As lastPresent_ starts as S_OK, a
// run of successful presents writes nothing, while a failure and the recovery from it write one
// line each.
void SceneRenderer::ReportPresent(int frame, HRESULT result) {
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
    // Built afresh, so nothing an earlier call wrote into the parameters carries over to this
    // request.
    parameters_ = Parameters(width, height, fullScreen);
    D3DPRESENT_PARAMETERS requested = parameters_;
    HRESULT result = device_->Reset(&parameters_);
    JsonLine line("device_reset");
    DescribeDevice(ResultField(line, result), requested);
    Report(line);
    // A successful Reset puts the device states back to their defaults, so a scene that sets them
    // once has to set them again.
    if (SUCCEEDED(result) && cached_)
        cached_->Prepare(device_, parameters_.BackBufferWidth, parameters_.BackBufferHeight);
}

// Only one path can wait: a second call before the next present replaces the first.
void SceneRenderer::ShootNextFrame(const std::filesystem::path& path) {
    if (device_) {
        shotPath_ = path;
        return;
    }
    Report(JsonLine("screenshot").Wide("path", path.wstring()).Flag("ok", false).Text("reason", "no device"));
}

// Returns the result of the present itself; the outcome of the capture travels separately in the
// frame. The path is cleared even if the capture or the save failed, so a shot is tried once.
HRESULT SceneRenderer::PresentFrame() {
    if (!shotPath_) return device_->Present(nullptr, nullptr, nullptr, nullptr);
    TappedFrame frame;
    const HRESULT result = PresentAndTap(device_, frame);
    SaveScreenshot(*shotPath_, frame);
    shotPath_.reset();
    return result;
}

void SceneRenderer::SaveScreenshot(const std::filesystem::path& path, const TappedFrame& frame) {
    JsonLine line("screenshot");
    line.Wide("path", path.wstring());
    if (FAILED(frame.result)) {
        Report(line.Flag("ok", false).Hex("result", static_cast<std::uint32_t>(frame.result)));
        return;
    }
    // 64 bits, because the sum for a large frame exceeds 32: 3840 x 2160 x 3 bytes of 255 come to
    // about 6.3 billion.
    std::uint64_t brightness = 0;
    for (std::uint8_t value : frame.rgb) brightness += value;
    auto png = EncodePng(frame.width, frame.height, frame.rgb);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    line.Flag("ok", static_cast<bool>(file))
        .Text("source", "back buffer at Present")
        .Number("width", frame.width)
        .Number("height", frame.height)
        .Number("bytes", static_cast<long long>(png.size()))
        .Number("mean_brightness",
                frame.rgb.empty() ? 0 : static_cast<long long>(brightness / frame.rgb.size()));
    Report(line);
}

// The device goes before the Direct3D object that made it. Both pointers are cleared, so the
// destructor does not release them again after an explicit call.
void SceneRenderer::Release() {
    if (cached_) cached_->Release();
    if (device_) {
        // Release returns the references that remain; a number above 0 means something else still
        // holds the device.
        ULONG left = device_->Release();
        Report(JsonLine("device_released").Number("references", left));
        device_ = nullptr;
    }
    if (direct3D_) {
        direct3D_->Release();
        direct3D_ = nullptr;
    }
}

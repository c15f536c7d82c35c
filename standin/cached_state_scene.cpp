/*
 * Draws a small Direct3D 9 scene from device state that Prepare sets and Draw relies on without
 * setting it again, then finds out which of that state has changed. The constant tables drive both
 * the setting in Prepare and the reading back in ChangedStates, so a new entry is covered in both
 * places. Prepare must come before Draw and Check, since it makes the resources and stores the
 * size, scissor rectangle and viewport that they use. Check remembers the last list of changes, so
 * a lasting change is reported once and not every frame.
 */
#include "cached_state_scene.h"

#include "event_output.h"
#include "json_line.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The member order is the memory layout that VERTEX_FORMAT describes: transformed position with
// rhw, diffuse colour, one pair of texture coordinates. Change both together.
struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD VERTEX_FORMAT = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT QUADS = 2; // the road, the car
constexpr UINT VERTICES = QUADS * 6;

// ps_1_1: tex t0; mul r0, t0, v0
constexpr DWORD PIXEL_SHADER[] = {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000005,
                                  0x800F0000, 0xB0E40000, 0x90E40000, 0x0000FFFF};

// The value is both what Prepare sets and what ChangedStates expects back; the name goes into the
// report.
struct RenderState {
    const char* name;
    D3DRENDERSTATETYPE state;
    DWORD value;
};
constexpr RenderState RENDER_STATES[] = {
    {"lighting", D3DRS_LIGHTING, FALSE},
    {"z_enable", D3DRS_ZENABLE, D3DZB_FALSE},
    {"alpha_blend", D3DRS_ALPHABLENDENABLE, TRUE},
    {"source_blend", D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {"destination_blend", D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {"cull_mode", D3DRS_CULLMODE, D3DCULL_CW},
    {"scissor_test", D3DRS_SCISSORTESTENABLE, TRUE},
};
struct SamplerState {
    const char* name;
    D3DSAMPLERSTATETYPE state;
    DWORD value;
};
constexpr SamplerState SAMPLER_STATES[] = {
    {"min_filter", D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC},
    {"mag_filter", D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC},
    {"max_anisotropy", D3DSAMP_MAXANISOTROPY, 4},
};

// A quad from (left, top) to (right, bottom), wound so that clockwise culling keeps it.
void Quad(Vertex* out, float left, float top, float right, float bottom, D3DCOLOR colour) {
    // Transformed vertices are in screen pixels and pass no matrix, hence the rhw of 1; the depth
    // has no effect while the depth test is off.
    const Vertex topLeft{left, top, 0.5f, 1.0f, colour, 0, 0}, topRight{right, top, 0.5f, 1.0f, colour, 1, 0},
        bottomLeft{left, bottom, 0.5f, 1.0f, colour, 0, 1},
        bottomRight{right, bottom, 0.5f, 1.0f, colour, 1, 1};
    // Both triangles run counter-clockwise on the screen, where y grows downwards; D3DCULL_CW
    // would drop them in the other order.
    const Vertex quad[6] = {bottomLeft, bottomRight, topLeft, bottomRight, topRight, topLeft};
    std::memcpy(out, quad, sizeof quad);
}

void Add(std::string& list, const char* name) {
    if (!list.empty()) list += ",";
    list += name;
}

} // namespace

void CachedStateScene::Prepare(IDirect3DDevice9* device, UINT width, UINT height) {
    width_ = static_cast<float>(width);
    height_ = static_cast<float>(height);
    // Managed resources survive a device reset, so a later call finds them in place and only sets
    // the states again.
    if (!texture_ &&
        SUCCEEDED(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr))) {
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(texture_->LockRect(0, &locked, nullptr, 0))) {
            for (int y = 0; y < 8; ++y) {
                // The pitch may be larger than the 32 bytes of eight pixels, so rows are stepped
                // in bytes.
                auto* row =
                    reinterpret_cast<D3DCOLOR*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
                for (int x = 0; x < 8; ++x) row[x] = (x + y) % 2 ? 0xFFFFFFFF : 0xFFB0B0B0;
            }
            texture_->UnlockRect(0);
        }
    }
    if (!shader_) device->CreatePixelShader(PIXEL_SHADER, &shader_);
    if (!vertices_)
        device->CreateVertexBuffer(VERTICES * sizeof(Vertex), D3DUSAGE_WRITEONLY, VERTEX_FORMAT,
                                   D3DPOOL_MANAGED, &vertices_, nullptr);
    // A reset puts device states back to their defaults, so everything from here on is set on each
    // call.
    for (const RenderState& s : RENDER_STATES) device->SetRenderState(s.state, s.value);
    for (const SamplerState& s : SAMPLER_STATES) device->SetSamplerState(0, s.state, s.value);
    device->SetTexture(0, texture_);
    device->SetPixelShader(shader_);
    device->SetFVF(VERTEX_FORMAT);
    device->SetStreamSource(0, vertices_, 0, sizeof(Vertex));
    // At 1200 x 900 the rectangle runs from (600, 600) to (1200, 900).
    scissor_ = {static_cast<LONG>(width / 2), static_cast<LONG>(height * 2 / 3), static_cast<LONG>(width),
                static_cast<LONG>(height)};
    device->SetScissorRect(&scissor_);
    // The subtraction gives an odd row to the lower half: a height of 901 starts at 450 and covers
    // 451 rows.
    viewport_ = {0, height / 2, width, height - height / 2, 0.0f, 1.0f};
    device->SetViewport(&viewport_);
}

void CachedStateScene::Draw(IDirect3DDevice9* device, D3DCOLOR sky, int frame, const CarPlacement& car) {
    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        // ColorFill ignores the viewport and the scissor rectangle, so it fills the whole back
        // buffer; Clear would be confined by both.
        device->ColorFill(backBuffer, nullptr, sky);
        backBuffer->Release();
    }
    void* data = nullptr;
    // Without the buffer or its lock, the frame shows just the sky colour.
    if (!vertices_ || FAILED(vertices_->Lock(0, 0, &data, 0))) return;
    auto* quads = static_cast<Vertex*>(data);
    Quad(quads, width_ * 0.3f, height_ * 0.55f, width_ * 0.95f, height_, D3DCOLOR_ARGB(255, 70, 70, 70));
    // fmod keeps the shift below a fifth of the width: at width 1000, a car.x of 450 gives 50 and
    // a centre of 800, before the sway of up to 4 pixels.
    const float cx = width_ * 0.75f + std::fmod(car.x, width_ * 0.2f) + std::sin(frame * 0.1f) * 4.0f;
    // The sign of z is dropped, so the car moves only upwards from its base line: at height 1000,
    // a z of -130 gives 850 - 30 = 820.
    const float cy = height_ * 0.85f - std::fmod(std::fabs(car.z), height_ * 0.1f);
    const float s = width_ * 0.04f;
    // The car follows the road in the buffer: with the depth test off, this order alone blends it
    // on top.
    Quad(quads + 6, cx - s, cy - s, cx + s, cy + s, D3DCOLOR_ARGB(200, 220, 30, 30));
    vertices_->Unlock();
    if (SUCCEEDED(device->BeginScene())) {
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, QUADS * 2);
        device->EndScene();
    }
}

std::string CachedStateScene::ChangedStates(IDirect3DDevice9* device) const {
    std::string changed;
    for (const RenderState& s : RENDER_STATES) {
        DWORD value = 0;
        // A state that cannot be read counts as changed.
        if (FAILED(device->GetRenderState(s.state, &value)) || value != s.value) Add(changed, s.name);
    }
    for (const SamplerState& s : SAMPLER_STATES) {
        DWORD value = 0;
        if (FAILED(device->GetSamplerState(0, s.state, &value)) || value != s.value) Add(changed, s.name);
    }
    // The getters for device objects add a reference, so each object received is released after
    // its pointer is compared.
    IDirect3DBaseTexture9* texture = nullptr;
    device->GetTexture(0, &texture);
    if (texture != texture_) Add(changed, "texture");
    if (texture) texture->Release();
    IDirect3DPixelShader9* shader = nullptr;
    device->GetPixelShader(&shader);
    if (shader != shader_) Add(changed, "pixel_shader");
    if (shader) shader->Release();
    IDirect3DVertexShader9* vertexShader = nullptr;
    device->GetVertexShader(&vertexShader);
    // Prepare sets no vertex shader, so any that is bound counts as a change.
    if (vertexShader) {
        Add(changed, "vertex_shader");
        vertexShader->Release();
    }
    DWORD format = 0;
    device->GetFVF(&format);
    if (format != VERTEX_FORMAT) Add(changed, "fvf");
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 0, stride = 0;
    device->GetStreamSource(0, &stream, &offset, &stride);
    if (stream != vertices_ || offset != 0 || stride != sizeof(Vertex)) Add(changed, "stream_source");
    if (stream) stream->Release();
    RECT scissor{};
    device->GetScissorRect(&scissor);
    if (!EqualRect(&scissor, &scissor_)) Add(changed, "scissor_rect");
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    // The viewport structure has only four-byte members and no padding, so comparing bytes is
    // exact.
    if (std::memcmp(&viewport, &viewport_, sizeof viewport) != 0) Add(changed, "viewport");
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    device->GetRenderTarget(0, &target);
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    // The scene sets no render target and expects the back buffer in slot 0.
    if (target != backBuffer) Add(changed, "render_target");
    if (target) target->Release();
    if (backBuffer) backBuffer->Release();
    return changed;
}

void CachedStateScene::Check(IDirect3DDevice9* device, int frame) {
    const std::string changed = ChangedStates(device);
    // When all states read as set again, the empty list differs from the last one too, so the
    // recovery is reported with an empty "changed".
    if (changed == lastReported_) return;
    Report(JsonLine("device_state").Number("frame", frame).Text("changed", changed));
    lastReported_ = changed;
}

void CachedStateScene::Release() {
    // Clearing each pointer lets the destructor call this again without a second release, and lets
    // Prepare make the objects anew.
    for (IUnknown** object : {reinterpret_cast<IUnknown**>(&texture_), reinterpret_cast<IUnknown**>(&shader_),
                              reinterpret_cast<IUnknown**>(&vertices_)}) {
        if (*object) (*object)->Release();
        *object = nullptr;
    }
}

// Another overlay, as players run one beside the module (a widescreen fix, a post-processing
// injector): a d3d9.dll in the game folder, taken in place of the system's, that wraps the
// game's Direct3D object and device and draws a quad of its own into every frame at Present.
//
// Where it sits against the module is set by "overlay.txt" in the game folder:
// - "inside" (the default): its Direct3DCreate9 export wraps the system's object. The module
//   hooks the Direct3DCreate9 of the d3d9.dll the process has loaded, this one, and wraps the
//   wrapper: game -> module -> overlay -> system. The menu is drawn first, then the quad.
// - "outside": as it is attached, before any plugin, it points the game's import of
//   Direct3DCreate9 at a function of its own, which calls the export (by then through the
//   module's hook) and wraps what comes back: game -> overlay -> module -> system. The quad is
//   drawn first, through the module's proxy, then the menu. (An overlay that hooks a game's
//   imports, or is loaded after the module and hooks the same function again, sits there.)
//
// At each Present it saves the device's states in a state block, sets its own and checks that
// they read back as set, draws its quad (magenta, the upper-right corner, clear of the menu and its notice), hands the states back
// and checks that everything it compares reads as before. Each Present is a JSON line on
// standard output: {"event":"overlay","present":N,"quad":true,"own_states":"","left_changed":""}
// (the names of the states that were wrong, comma-separated, or empty).
#include "system_library.h"

#include <windows.h>

#include <d3d9.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Set in DllMain on process attach and only read afterwards. When true, Direct3DCreate9 returns
// the system's object bare, because OuterDirect3DCreate9 then does the wrapping.
bool outside = false;

// Looks up an export of the system's d3d9.dll as a typed function pointer. `Function` has to carry
// the exact signature and the WINAPI convention, since nothing here checks it against the export.
// Both callers test the result for null before they call it.
template <typename Function>
Function System(const char* name) {
    return SystemExport<Function>(L"d3d9.dll", name);
}

// The line and its newline go out in one WriteFile call, straight to the handle, so no C runtime
// buffer holds a line back when the process ends abruptly. The result is ignored: without a usable
// standard output the line is lost and the frame goes on.
void Report(const std::string& line) {
    DWORD written = 0;
    const std::string text = line + "\n";
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

// The comma goes in front of every name but the first: an empty list becomes 'fogenable' and then
// 'fogenable,viewport'.
void AddName(std::string& names, const char* name) {
    if (!names.empty()) names += ',';
    names += name;
}

// One row serves three steps: SetQuadStates sets `value`, then compares what it reads back with
// it, and DeviceStates keeps the device's current value in the slot with the row's index. `name`
// goes into the JSON line unescaped, so it must hold no quote, backslash or comma.
struct RenderState {
    D3DRENDERSTATETYPE state;
    DWORD value; // the quad's
    const char* name;
};
// Settings by which a game's own states could hide or alter the quad: a scissor rectangle
// elsewhere, culling, depth and stencil tests, fog, blending or a colour mask. 0x0F lets all four
// channels through (red 1, green 2, blue 4, alpha 8). A new row is set, checked and compared
// without further code, as the arrays in DeviceStates take their size from the table.
constexpr RenderState QUAD_RENDER_STATES[] = {
    {D3DRS_ZENABLE, D3DZB_FALSE, "zenable"},
    {D3DRS_ZWRITEENABLE, FALSE, "zwriteenable"},
    {D3DRS_FILLMODE, D3DFILL_SOLID, "fillmode"},
    {D3DRS_ALPHABLENDENABLE, FALSE, "alphablendenable"},
    {D3DRS_ALPHATESTENABLE, FALSE, "alphatestenable"},
    {D3DRS_CULLMODE, D3DCULL_NONE, "cullmode"},
    {D3DRS_LIGHTING, FALSE, "lighting"},
    {D3DRS_FOGENABLE, FALSE, "fogenable"},
    {D3DRS_STENCILENABLE, FALSE, "stencilenable"},
    {D3DRS_SCISSORTESTENABLE, FALSE, "scissortestenable"},
    {D3DRS_COLORWRITEENABLE, 0x0F, "colorwriteenable"},
};
// Works as RenderState does, for the fixed-function texture stages, where stage and type together
// pick the state.
struct StageState {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE state;
    DWORD value;
    const char* name;
};
// Stage 0 selects its first argument, the vertex colour, for colour and alpha alike, and disabling
// stage 1 ends the cascade there. The quad thus comes out in its plain diffuse colour, whatever
// texture blending the game had set. These states count only while no pixel shader is bound, which
// is why SetQuadStates clears it.
constexpr StageState QUAD_STAGE_STATES[] = {
    {0, D3DTSS_COLOROP, D3DTOP_SELECTARG1, "colorop0"}, {0, D3DTSS_COLORARG1, D3DTA_DIFFUSE, "colorarg1_0"},
    {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, "alphaop0"}, {0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE, "alphaarg1_0"},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE, "colorop1"},
};
// Has to match QuadVertex field by field: XYZRHW stands for four floats and DIFFUSE for one
// D3DCOLOR, 20 bytes together. XYZRHW positions are already in screen pixels, so the game's world,
// view and projection matrices play no part and need not be touched.
constexpr DWORD QUAD_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
// The macro fills alpha with 255, so the value is 0xFFFF00FF.
constexpr D3DCOLOR QUAD_COLOUR = D3DCOLOR_XRGB(255, 0, 255);

// The states the quad changes, and the stream source that drawing from memory clears.
struct DeviceStates {
    // Slot i belongs to row i of QUAD_RENDER_STATES, and `stage` follows QUAD_STAGE_STATES in the
    // same way. Everything starts at zero or null, so a getter that fails without writing leaves
    // the same value in both snapshots and shows up as no difference.
    DWORD render[std::size(QUAD_RENDER_STATES)] = {};
    DWORD stage[std::size(QUAD_STAGE_STATES)] = {};
    // The getters of these four objects add a reference, which the snapshot owns until its
    // destructor. While it is held, the object cannot be freed and its address cannot go to a new
    // one, so equal pointers in two snapshots do mean the same object.
    IDirect3DBaseTexture9* texture = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 0;
    UINT stride = 0;
    DWORD fvf = 0;
    D3DVIEWPORT9 viewport = {};

    // Only asks the device and changes nothing, so it can run on the game's states before they are
    // saved as well as after they are restored.
    explicit DeviceStates(IDirect3DDevice9* device) {
        for (size_t i = 0; i < std::size(QUAD_RENDER_STATES); ++i)
            device->GetRenderState(QUAD_RENDER_STATES[i].state, &render[i]);
        for (size_t i = 0; i < std::size(QUAD_STAGE_STATES); ++i)
            device->GetTextureStageState(QUAD_STAGE_STATES[i].stage, QUAD_STAGE_STATES[i].state, &stage[i]);
        device->GetTexture(0, &texture);
        device->GetVertexShader(&vertexShader);
        device->GetPixelShader(&pixelShader);
        device->GetStreamSource(0, &stream, &offset, &stride);
        device->GetFVF(&fvf);
        device->GetViewport(&viewport);
    }
    // The destructor releases the four objects, so a copy would release them a second time.
    DeviceStates(const DeviceStates&) = delete;
    DeviceStates& operator=(const DeviceStates&) = delete;
    // Gives back the references that the constructor's getters added. One left over would keep the
    // game's object alive, and a texture or vertex buffer in the default pool that is still
    // referenced makes a later Reset fail.
    ~DeviceStates() {
        for (IUnknown* object : {static_cast<IUnknown*>(texture), static_cast<IUnknown*>(vertexShader),
                                 static_cast<IUnknown*>(pixelShader), static_cast<IUnknown*>(stream)})
            if (object) object->Release();
    }

    // Names come out in table order and then in the fixed order below, so the same set of changes
    // gives the same text in each frame. Two equal snapshots give an empty string.
    std::string Differences(const DeviceStates& other) const {
        std::string names;
        for (size_t i = 0; i < std::size(QUAD_RENDER_STATES); ++i)
            if (render[i] != other.render[i]) AddName(names, QUAD_RENDER_STATES[i].name);
        for (size_t i = 0; i < std::size(QUAD_STAGE_STATES); ++i)
            if (stage[i] != other.stage[i]) AddName(names, QUAD_STAGE_STATES[i].name);
        if (texture != other.texture) AddName(names, "texture");
        if (vertexShader != other.vertexShader) AddName(names, "vertex_shader");
        if (pixelShader != other.pixelShader) AddName(names, "pixel_shader");
        // One SetStreamSource call sets buffer, offset and stride together, so they share one
        // name.
        if (stream != other.stream || offset != other.offset || stride != other.stride)
            AddName(names, "stream_source");
        if (fvf != other.fvf) AddName(names, "fvf");
        // D3DVIEWPORT9 is four DWORDs and two floats without padding, so comparing the bytes
        // compares just the fields.
        if (std::memcmp(&viewport, &other.viewport, sizeof viewport) != 0) AddName(names, "viewport");
        return names;
    }
};

// Sets the quad's states and says which of them do not read back as set.
std::string SetQuadStates(IDirect3DDevice9* device, const D3DVIEWPORT9& viewport) {
    // The quad's states are all set before the first is read back, so a call that disturbs a state
    // set earlier is noticed too. The results of the set calls are not looked at: a value the
    // device refused shows in the read-back.
    for (const RenderState& s : QUAD_RENDER_STATES) device->SetRenderState(s.state, s.value);
    for (const StageState& s : QUAD_STAGE_STATES) device->SetTextureStageState(s.stage, s.state, s.value);
    // Without texture and shaders the fixed-function pipeline draws the quad, by the stage states
    // above. These three are not read back here; DeviceStates compares them once the game's states
    // are restored.
    device->SetTexture(0, nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    // Setting a vertex format also replaces the vertex declaration the game had bound.
    // DeviceStates looks at the format only, so the declaration's return rests on the state block.
    device->SetFVF(QUAD_FVF);
    device->SetViewport(&viewport);
    std::string wrong;
    for (const RenderState& s : QUAD_RENDER_STATES) {
        DWORD value = 0;
        // A getter that fails counts as a wrong state, just like a differing value, so a device
        // that cannot be asked does not pass for a correct one.
        if (FAILED(device->GetRenderState(s.state, &value)) || value != s.value) AddName(wrong, s.name);
    }
    for (const StageState& s : QUAD_STAGE_STATES) {
        DWORD value = 0;
        if (FAILED(device->GetTextureStageState(s.stage, s.state, &value)) || value != s.value)
            AddName(wrong, s.name);
    }
    DWORD fvf = 0;
    if (FAILED(device->GetFVF(&fvf)) || fvf != QUAD_FVF) AddName(wrong, "fvf");
    D3DVIEWPORT9 set = {};
    // The bytes must match exactly. That holds for the floats too, since the depth range is set to
    // 0 and 1 and should come back unrounded; a layer that clamps or scales the viewport is named
    // here.
    if (FAILED(device->GetViewport(&set)) || std::memcmp(&set, &viewport, sizeof set) != 0)
        AddName(wrong, "viewport");
    return wrong;
}

// The order of the fields is the one QUAD_FVF prescribes, position before colour, and
// DrawPrimitiveUP gets the size as its stride. Moving or adding a field means changing the format
// with it.
struct QuadVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};

// Goes through one full cycle on the given device: snapshot, save, set, draw, restore, second
// snapshot, report. It gets the wrapped device rather than the OverlayDevice, so its calls do not
// pass through the wrapper again. `present` serves only as the number in the JSON line.
void DrawOverlay(IDirect3DDevice9* device, int present) {
    IDirect3DSurface9* target = nullptr;
    D3DSURFACE_DESC description = {};
    // The quad goes to whatever render target the game has left in slot 0, so its size is asked
    // anew each time and follows a Reset by itself. GetRenderTarget adds a reference, which is
    // given back as soon as the description is copied: a back buffer still held would make Reset
    // fail.
    if (SUCCEEDED(device->GetRenderTarget(0, &target))) {
        target->GetDesc(&description);
        target->Release();
    }
    // Has to be taken before SetQuadStates changes anything. It lives until the function returns,
    // so the game's texture, shaders and vertex buffer stay referenced while they are unbound.
    const DeviceStates before(device);
    IDirect3DStateBlock9* saved = nullptr;
    bool drawn = false;
    // This value stands when no state block can be made. The device is then left untouched, and
    // the line says "quad":false and "own_states":"state_block".
    std::string ownStates = "state_block";
    // A D3DSBT_ALL block captures the current values as it is created, so no separate Capture call
    // is needed. It reaches further than DeviceStates, which compares just the states listed
    // there.
    if (SUCCEEDED(device->CreateStateBlock(D3DSBT_ALL, &saved))) {
        // The game's viewport may cover only a part of the target and would then cut the quad off,
        // so the quad gets the whole surface with the full depth range.
        const D3DVIEWPORT9 whole = {0, 0, description.Width, description.Height, 0.0f, 1.0f};
        ownStates = SetQuadStates(device, whole);
        // The edges lie 72 and 8 pixels from the right and 8 and 72 from the top, a square of 64
        // pixels. On a target 640 wide, x runs from 568 to 632.
        const float right = static_cast<float>(description.Width);
        // Strip order is lower left, upper left, lower right, upper right. The first three corners
        // make one triangle and the last three the other, and the two meet on the diagonal from
        // upper left to lower right. An rhw of 1 means no perspective.
        const QuadVertex quad[] = {{right - 72, 72, 0, 1, QUAD_COLOUR},
                                   {right - 72, 8, 0, 1, QUAD_COLOUR},
                                   {right - 8, 72, 0, 1, QUAD_COLOUR},
                                   {right - 8, 8, 0, 1, QUAD_COLOUR}};
        // Scenes do not nest, so this succeeds only if the game has ended its own scene before
        // Present. When it is refused, EndScene must be left out too, and `drawn` stays false.
        if (SUCCEEDED(device->BeginScene())) {
            drawn = SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex)));
            device->EndScene();
        }
        // Stands outside the BeginScene test because the quad's states are set by now, whether or
        // not anything was drawn. It has to come before the second snapshot, which checks its
        // effect.
        saved->Apply();
        // A state block that is still alive makes a later Reset fail, so none is kept from one
        // frame to the next.
        saved->Release();
    }
    // If no state block could be made, nothing was changed, and this compares the game's untouched
    // states with themselves.
    const DeviceStates after(device);
    // The fixed part takes at most 54 characters, even with the longest int and 'false'. The lists
    // of names have no such bound and are therefore joined as std::string below.
    char line[128];
    std::snprintf(line, sizeof line, "{\"event\":\"overlay\",\"present\":%d,\"quad\":%s,", present,
                  drawn ? "true" : "false");
    Report(std::string(line) + "\"own_states\":\"" + ownStates + "\",\"left_changed\":\"" +
           before.Differences(after) + "\"}");
}

// Stands in for a device towards whoever created it. Present draws the quad first, the IUnknown
// methods keep wrapper and device together as one object, and the remaining methods hand their
// arguments and results through unchanged. A method that stopped forwarding would cut the game off
// from that part of the device.
class OverlayDevice : public IDirect3DDevice9 {
  public:
    explicit OverlayDevice(IDirect3DDevice9* real) : real_(real) {}
    // A virtual function added here comes after those inherited from the interface, so callers
    // that hold an IDirect3DDevice9 pointer still find each method in its usual place.
    virtual ~OverlayDevice() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // The result code passes through as it is, so the game learns of a lost device in the same way
    // as without the wrapper.
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override { return real_->TestCooperativeLevel(); }
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override { return real_->GetAvailableTextureMem(); }
    HRESULT STDMETHODCALLTYPE EvictManagedResources() override { return real_->EvictManagedResources(); }
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** ppD3D9) override { return real_->GetDirect3D(ppD3D9); }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* pCaps) override { return real_->GetDeviceCaps(pCaps); }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override {
        return real_->GetDisplayMode(iSwapChain, pMode);
    }
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override {
        return real_->GetCreationParameters(pParameters);
    }
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT XHotSpot, UINT YHotSpot,
                                                  IDirect3DSurface9* pCursorBitmap) override {
        return real_->SetCursorProperties(XHotSpot, YHotSpot, pCursorBitmap);
    }
    void STDMETHODCALLTYPE SetCursorPosition(int X, int Y, DWORD Flags) override {
        real_->SetCursorPosition(X, Y, Flags);
    }
    WINBOOL STDMETHODCALLTYPE ShowCursor(WINBOOL bShow) override { return real_->ShowCursor(bShow); }
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters,
                                                        IDirect3DSwapChain9** pSwapChain) override {
        return real_->CreateAdditionalSwapChain(pPresentationParameters, pSwapChain);
    }
    HRESULT STDMETHODCALLTYPE GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override {
        return real_->GetSwapChain(iSwapChain, pSwapChain);
    }
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override { return real_->GetNumberOfSwapChains(); }
    // Needs no preparation, because DrawOverlay gives back its state block, surface and object
    // references within each Present. Reset fails while default-pool resources or state blocks are
    // alive, so an overlay resource kept between frames would have to be released here first and
    // made again afterwards.
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override {
        return real_->Reset(pPresentationParameters);
    }
    HRESULT STDMETHODCALLTYPE Present(const RECT* src_rect, const RECT* dst_rect, HWND dst_window_override,
                                      const RGNDATA* dirty_region) override;
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                            IDirect3DSurface9** ppBackBuffer) override {
        return real_->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
    }
    HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) override {
        return real_->GetRasterStatus(iSwapChain, pRasterStatus);
    }
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode(WINBOOL bEnableDialogs) override {
        return real_->SetDialogBoxMode(bEnableDialogs);
    }
    void STDMETHODCALLTYPE SetGammaRamp(UINT swapchain_idx, DWORD flags, const D3DGAMMARAMP* ramp) override {
        real_->SetGammaRamp(swapchain_idx, flags, ramp);
    }
    void STDMETHODCALLTYPE GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override {
        real_->GetGammaRamp(iSwapChain, pRamp);
    }
    // The game gets the inner device's own texture, not a wrapper, and the other resource methods
    // do likewise. That is why SetTexture, UpdateTexture or SetStreamSource can pass on the
    // pointers they are given without unwrapping them.
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** ppTexture,
                                            HANDLE* pSharedHandle) override {
        return real_->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels,
                                                  DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                                  IDirect3DVolumeTexture9** ppVolumeTexture,
                                                  HANDLE* pSharedHandle) override {
        return real_->CreateVolumeTexture(Width, Height, Depth, Levels, Usage, Format, Pool, ppVolumeTexture,
                                          pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                                D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture,
                                                HANDLE* pSharedHandle) override {
        return real_->CreateCubeTexture(EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture,
                                        pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                                 IDirect3DVertexBuffer9** ppVertexBuffer,
                                                 HANDLE* pSharedHandle) override {
        return real_->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                                IDirect3DIndexBuffer9** ppIndexBuffer,
                                                HANDLE* pSharedHandle) override {
        return real_->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                                 D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                                 WINBOOL Lockable, IDirect3DSurface9** ppSurface,
                                                 HANDLE* pSharedHandle) override {
        return real_->CreateRenderTarget(Width, Height, Format, MultiSample, MultisampleQuality, Lockable,
                                         ppSurface, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                        D3DMULTISAMPLE_TYPE MultiSample,
                                                        DWORD MultisampleQuality, WINBOOL Discard,
                                                        IDirect3DSurface9** ppSurface,
                                                        HANDLE* pSharedHandle) override {
        return real_->CreateDepthStencilSurface(Width, Height, Format, MultiSample, MultisampleQuality,
                                                Discard, ppSurface, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* src_surface, const RECT* src_rect,
                                            IDirect3DSurface9* dst_surface, const POINT* dst_point) override {
        return real_->UpdateSurface(src_surface, src_rect, dst_surface, dst_point);
    }
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                                            IDirect3DBaseTexture9* pDestinationTexture) override {
        return real_->UpdateTexture(pSourceTexture, pDestinationTexture);
    }
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                                  IDirect3DSurface9* pDestSurface) override {
        return real_->GetRenderTargetData(pRenderTarget, pDestSurface);
    }
    HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override {
        return real_->GetFrontBufferData(iSwapChain, pDestSurface);
    }
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* src_surface, const RECT* src_rect,
                                          IDirect3DSurface9* dst_surface, const RECT* dst_rect,
                                          D3DTEXTUREFILTERTYPE filter) override {
        return real_->StretchRect(src_surface, src_rect, dst_surface, dst_rect, filter);
    }
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* surface, const RECT* rect,
                                        D3DCOLOR color) override {
        return real_->ColorFill(surface, rect, color);
    }
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                          D3DPOOL Pool, IDirect3DSurface9** ppSurface,
                                                          HANDLE* pSharedHandle) override {
        return real_->CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD RenderTargetIndex,
                                              IDirect3DSurface9* pRenderTarget) override {
        return real_->SetRenderTarget(RenderTargetIndex, pRenderTarget);
    }
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD RenderTargetIndex,
                                              IDirect3DSurface9** ppRenderTarget) override {
        return real_->GetRenderTarget(RenderTargetIndex, ppRenderTarget);
    }
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override {
        return real_->SetDepthStencilSurface(pNewZStencil);
    }
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override {
        return real_->GetDepthStencilSurface(ppZStencilSurface);
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override { return real_->BeginScene(); }
    HRESULT STDMETHODCALLTYPE EndScene() override { return real_->EndScene(); }
    HRESULT STDMETHODCALLTYPE Clear(DWORD rect_count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                                    float z, DWORD stencil) override {
        return real_->Clear(rect_count, rects, flags, color, z, stencil);
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        return real_->SetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override {
        return real_->GetTransform(State, pMatrix);
    }
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state,
                                                const D3DMATRIX* matrix) override {
        return real_->MultiplyTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) override {
        return real_->SetViewport(viewport);
    }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* pViewport) override {
        return real_->GetViewport(pViewport);
    }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* material) override {
        return real_->SetMaterial(material);
    }
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* pMaterial) override {
        return real_->GetMaterial(pMaterial);
    }
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9* light) override {
        return real_->SetLight(index, light);
    }
    HRESULT STDMETHODCALLTYPE GetLight(DWORD Index, D3DLIGHT9* light) override {
        return real_->GetLight(Index, light);
    }
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD Index, WINBOOL Enable) override {
        return real_->LightEnable(Index, Enable);
    }
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD Index, WINBOOL* pEnable) override {
        return real_->GetLightEnable(Index, pEnable);
    }
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float* plane) override {
        return real_->SetClipPlane(index, plane);
    }
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD Index, float* pPlane) override {
        return real_->GetClipPlane(Index, pPlane);
    }
    // The value is not remembered here. DrawOverlay asks the inner device instead, so it also sees
    // changes that come about without a Set call, by a Reset or by applying a state block.
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override {
        return real_->SetRenderState(State, Value);
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override {
        return real_->GetRenderState(State, pValue);
    }
    // The block belongs to the inner device, so when the game applies it, the states change
    // without any call to this class.
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) override {
        return real_->CreateStateBlock(Type, ppSB);
    }
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override { return real_->BeginStateBlock(); }
    HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** ppSB) override {
        return real_->EndStateBlock(ppSB);
    }
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9* clip_status) override {
        return real_->SetClipStatus(clip_status);
    }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* pClipStatus) override {
        return real_->GetClipStatus(pClipStatus);
    }
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override {
        return real_->GetTexture(Stage, ppTexture);
    }
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override {
        return real_->SetTexture(Stage, pTexture);
    }
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                                   DWORD* pValue) override {
        return real_->GetTextureStageState(Stage, Type, pValue);
    }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                                   DWORD Value) override {
        return real_->SetTextureStageState(Stage, Type, Value);
    }
    // Sampler states appear neither in the quad's tables nor in DeviceStates, since the quad
    // samples no texture.
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type,
                                              DWORD* pValue) override {
        return real_->GetSamplerState(Sampler, Type, pValue);
    }
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override {
        return real_->SetSamplerState(Sampler, Type, Value);
    }
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* pNumPasses) override {
        return real_->ValidateDevice(pNumPasses);
    }
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT palette_idx, const PALETTEENTRY* entries) override {
        return real_->SetPaletteEntries(palette_idx, entries);
    }
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT PaletteNumber, PALETTEENTRY* pEntries) override {
        return real_->GetPaletteEntries(PaletteNumber, pEntries);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT PaletteNumber) override {
        return real_->SetCurrentTexturePalette(PaletteNumber);
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* PaletteNumber) override {
        return real_->GetCurrentTexturePalette(PaletteNumber);
    }
    // The quad only switches the scissor test off and leaves the rectangle alone, so the game's
    // rectangle stays set throughout.
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* rect) override {
        return real_->SetScissorRect(rect);
    }
    HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* pRect) override { return real_->GetScissorRect(pRect); }
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(WINBOOL bSoftware) override {
        return real_->SetSoftwareVertexProcessing(bSoftware);
    }
    WINBOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override {
        return real_->GetSoftwareVertexProcessing();
    }
    HRESULT STDMETHODCALLTYPE SetNPatchMode(float nSegments) override {
        return real_->SetNPatchMode(nSegments);
    }
    float STDMETHODCALLTYPE GetNPatchMode() override { return real_->GetNPatchMode(); }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                            UINT PrimitiveCount) override {
        return real_->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE light, INT BaseVertexIndex,
                                                   UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                                                   UINT primCount) override {
        return real_->DrawIndexedPrimitive(light, BaseVertexIndex, MinVertexIndex, NumVertices, startIndex,
                                           primCount);
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT primitive_count,
                                              const void* data, UINT stride) override {
        return real_->DrawPrimitiveUP(primitive_type, primitive_count, data, stride);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT min_vertex_idx,
                                                     UINT vertex_count, UINT primitive_count,
                                                     const void* index_data, D3DFORMAT index_format,
                                                     const void* data, UINT stride) override {
        return real_->DrawIndexedPrimitiveUP(primitive_type, min_vertex_idx, vertex_count, primitive_count,
                                             index_data, index_format, data, stride);
    }
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount,
                                              IDirect3DVertexBuffer9* pDestBuffer,
                                              IDirect3DVertexDeclaration9* pVertexDecl,
                                              DWORD Flags) override {
        return real_->ProcessVertices(SrcStartIndex, DestIndex, VertexCount, pDestBuffer, pVertexDecl, Flags);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                      IDirect3DVertexDeclaration9** declaration) override {
        return real_->CreateVertexDeclaration(elements, declaration);
    }
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override {
        return real_->SetVertexDeclaration(pDecl);
    }
    HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override {
        return real_->GetVertexDeclaration(ppDecl);
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD FVF) override { return real_->SetFVF(FVF); }
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* pFVF) override { return real_->GetFVF(pFVF); }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* byte_code,
                                                 IDirect3DVertexShader9** shader) override {
        return real_->CreateVertexShader(byte_code, shader);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* pShader) override {
        return real_->SetVertexShader(pShader);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** ppShader) override {
        return real_->GetVertexShader(ppShader);
    }
    // The quad is drawn without shaders, so the overlay never writes to the constant registers and
    // the game's values stay in them.
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT reg_idx, const float* data, UINT count) override {
        return real_->SetVertexShaderConstantF(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT StartRegister, float* pConstantData,
                                                       UINT Vector4fCount) override {
        return real_->GetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT reg_idx, const int* data, UINT count) override {
        return real_->SetVertexShaderConstantI(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT StartRegister, int* pConstantData,
                                                       UINT Vector4iCount) override {
        return real_->GetVertexShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT reg_idx, const WINBOOL* data,
                                                       UINT count) override {
        return real_->SetVertexShaderConstantB(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT StartRegister, WINBOOL* pConstantData,
                                                       UINT BoolCount) override {
        return real_->GetVertexShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                              UINT OffsetInBytes, UINT Stride) override {
        return real_->SetStreamSource(StreamNumber, pStreamData, OffsetInBytes, Stride);
    }
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                              UINT* OffsetInBytes, UINT* pStride) override {
        return real_->GetStreamSource(StreamNumber, ppStreamData, OffsetInBytes, pStride);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT StreamNumber, UINT Divider) override {
        return real_->SetStreamSourceFreq(StreamNumber, Divider);
    }
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT StreamNumber, UINT* Divider) override {
        return real_->GetStreamSourceFreq(StreamNumber, Divider);
    }
    // The quad is drawn without indices, so the bound index buffer is not disturbed and
    // DeviceStates does not compare it.
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* pIndexData) override {
        return real_->SetIndices(pIndexData);
    }
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** ppIndexData) override {
        return real_->GetIndices(ppIndexData);
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* byte_code,
                                                IDirect3DPixelShader9** shader) override {
        return real_->CreatePixelShader(byte_code, shader);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* pShader) override {
        return real_->SetPixelShader(pShader);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** ppShader) override {
        return real_->GetPixelShader(ppShader);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT reg_idx, const float* data, UINT count) override {
        return real_->SetPixelShaderConstantF(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT StartRegister, float* pConstantData,
                                                      UINT Vector4fCount) override {
        return real_->GetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT reg_idx, const int* data, UINT count) override {
        return real_->SetPixelShaderConstantI(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT StartRegister, int* pConstantData,
                                                      UINT Vector4iCount) override {
        return real_->GetPixelShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT reg_idx, const WINBOOL* data,
                                                      UINT count) override {
        return real_->SetPixelShaderConstantB(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT StartRegister, WINBOOL* pConstantData,
                                                      UINT BoolCount) override {
        return real_->GetPixelShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float* segment_count,
                                            const D3DRECTPATCH_INFO* patch_info) override {
        return real_->DrawRectPatch(handle, segment_count, patch_info);
    }
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float* segment_count,
                                           const D3DTRIPATCH_INFO* patch_info) override {
        return real_->DrawTriPatch(handle, segment_count, patch_info);
    }
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT Handle) override { return real_->DeletePatch(Handle); }
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) override {
        return real_->CreateQuery(Type, ppQuery);
    }

  private:
    // Carries the reference that CreateDevice returned; the wrapper adds none of its own. In
    // "outside" mode this is the device as the module's hook hands it over, so the quad's calls go
    // through the module as well.
    IDirect3DDevice9* real_;
    // Counts per device and goes on across a Reset, as only Present changes it.
    int presents_ = 0;
};

// Asking for IUnknown or the device interface has to lead back to the wrapper, or the game would
// hold the inner device and present without the quad. Other interfaces are answered by the inner
// device.
HRESULT STDMETHODCALLTYPE OverlayDevice::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirect3DDevice9)) {
        *ppvObject = this;
        // The pointer handed out is a reference of its own, which the receiver releases later; the
        // count is kept in the inner device.
        AddRef();
        return S_OK;
    }
    return real_->QueryInterface(riid, ppvObject);
}

// Wrapper and inner device share one count, the inner one. The numbers the game sees are therefore
// those of the device itself, and the wrapper needs no counter.
ULONG STDMETHODCALLTYPE OverlayDevice::AddRef() { return real_->AddRef(); }

// The wrapper goes when the inner count reaches zero. `real_` points to a destroyed device at that
// moment, so nothing may use it after the call, and the count is returned from a local variable
// because `this` is gone too.
ULONG STDMETHODCALLTYPE OverlayDevice::Release() {
    const ULONG count = real_->Release();
    if (count == 0) delete this;
    return count;
}

HRESULT STDMETHODCALLTYPE OverlayDevice::Present(const RECT* src_rect, const RECT* dst_rect,
                                                 HWND dst_window_override, const RGNDATA* dirty_region) {
    // The quad has to be in the target before the inner Present shows the frame. The count is
    // raised first, so the first line reports "present":1. Whether the drawing worked does not
    // matter here: the frame is presented in any case.
    DrawOverlay(real_, ++presents_);
    return real_->Present(src_rect, dst_rect, dst_window_override, dirty_region);
}

// Exists to get hold of the device: CreateDevice puts an OverlayDevice around what the inner
// object made. Adapter and format queries go straight through, so the game chooses its mode from
// the same answers as without the overlay. Reference counting follows the pattern of
// OverlayDevice.
class OverlayDirect3D : public IDirect3D9 {
  public:
    explicit OverlayDirect3D(IDirect3D9* real) : real_(real) {}
    // Comes after the interface's own methods in the virtual table, as in OverlayDevice, and so
    // leaves their places as callers expect them.
    virtual ~OverlayDirect3D() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void* pInitializeFunction) override {
        return real_->RegisterSoftwareDevice(pInitializeFunction);
    }
    UINT STDMETHODCALLTYPE GetAdapterCount() override { return real_->GetAdapterCount(); }
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT Adapter, DWORD Flags,
                                                   D3DADAPTER_IDENTIFIER9* pIdentifier) override {
        return real_->GetAdapterIdentifier(Adapter, Flags, pIdentifier);
    }
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override {
        return real_->GetAdapterModeCount(Adapter, Format);
    }
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode,
                                               D3DDISPLAYMODE* pMode) override {
        return real_->EnumAdapterModes(Adapter, Format, Mode, pMode);
    }
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override {
        return real_->GetAdapterDisplayMode(Adapter, pMode);
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT iAdapter, D3DDEVTYPE DevType, D3DFORMAT DisplayFormat,
                                              D3DFORMAT BackBufferFormat, WINBOOL bWindowed) override {
        return real_->CheckDeviceType(iAdapter, DevType, DisplayFormat, BackBufferFormat, bWindowed);
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                                DWORD Usage, D3DRESOURCETYPE RType,
                                                D3DFORMAT CheckFormat) override {
        return real_->CheckDeviceFormat(Adapter, DeviceType, AdapterFormat, Usage, RType, CheckFormat);
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType,
                                                         D3DFORMAT SurfaceFormat, WINBOOL Windowed,
                                                         D3DMULTISAMPLE_TYPE MultiSampleType,
                                                         DWORD* pQualityLevels) override {
        return real_->CheckDeviceMultiSampleType(Adapter, DeviceType, SurfaceFormat, Windowed,
                                                 MultiSampleType, pQualityLevels);
    }
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType,
                                                     D3DFORMAT AdapterFormat, D3DFORMAT RenderTargetFormat,
                                                     D3DFORMAT DepthStencilFormat) override {
        return real_->CheckDepthStencilMatch(Adapter, DeviceType, AdapterFormat, RenderTargetFormat,
                                             DepthStencilFormat);
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT Adapter, D3DDEVTYPE DeviceType,
                                                          D3DFORMAT SourceFormat,
                                                          D3DFORMAT TargetFormat) override {
        return real_->CheckDeviceFormatConversion(Adapter, DeviceType, SourceFormat, TargetFormat);
    }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) override {
        return real_->GetDeviceCaps(Adapter, DeviceType, pCaps);
    }
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT Adapter) override {
        return real_->GetAdapterMonitor(Adapter);
    }
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                           DWORD BehaviorFlags,
                                           D3DPRESENT_PARAMETERS* pPresentationParameters,
                                           IDirect3DDevice9** ppReturnedDeviceInterface) override;

  private:
    // Holds the reference that the create function returned, without adding another; it becomes
    // invalid when Release brings the count to zero.
    IDirect3D9* real_;
};

// Gives itself out for IUnknown and IDirect3D9, so that a game which asks for the interface again
// still creates its device through the wrapper. Any other request goes to the inner object.
HRESULT STDMETHODCALLTYPE OverlayDirect3D::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirect3D9)) {
        *ppvObject = this;
        AddRef();
        return S_OK;
    }
    return real_->QueryInterface(riid, ppvObject);
}

// Counts in the inner object, so that its lifetime and the wrapper's end together.
ULONG STDMETHODCALLTYPE OverlayDirect3D::AddRef() { return real_->AddRef(); }

ULONG STDMETHODCALLTYPE OverlayDirect3D::Release() {
    const ULONG count = real_->Release();
    // From here on neither `real_` nor any member may be touched; only the local count is left to
    // return.
    if (count == 0) delete this;
    return count;
}

HRESULT STDMETHODCALLTYPE OverlayDirect3D::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType,
                                                        HWND hFocusWindow, DWORD BehaviorFlags,
                                                        D3DPRESENT_PARAMETERS* pPresentationParameters,
                                                        IDirect3DDevice9** ppReturnedDeviceInterface) {
    // The parameters are handed on as they are, so the inner object writes its own device into the
    // game's pointer at first, and changes it makes to the presentation parameters reach the game.
    const HRESULT result = real_->CreateDevice(Adapter, DeviceType, hFocusWindow, BehaviorFlags,
                                               pPresentationParameters, ppReturnedDeviceInterface);
    // Replaces the device in the game's pointer by the wrapper, which takes over the one reference
    // that came with it. After a failure the pointer and the result code stay as the inner call
    // left them.
    if (SUCCEEDED(result) && ppReturnedDeviceInterface && *ppReturnedDeviceInterface)
        *ppReturnedDeviceInterface = new OverlayDevice(*ppReturnedDeviceInterface);
    return result;
}

// Null stays null, so the game still recognises a failed creation instead of getting a wrapper
// around nothing.
IDirect3D9* Wrap(IDirect3D9* real) { return real ? new OverlayDirect3D(real) : nullptr; }

// Takes the path of the running program, not of this DLL, and cuts it before the last separator:
// 'C:\Games\Race\game.exe' gives 'C:\Games\Race'. The result has no trailing separator, so the
// caller adds one.
std::wstring GameFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// Decides by the first seven bytes, with case taken into account: 'outside' followed by a line end
// matches, while 'Outside' or a leading space does not.
bool ModeIsOutside() {
    HANDLE file = CreateFileW((GameFolder() + L"\\overlay.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Without the file the answer is "inside", so the file is needed only to ask for the other
    // arrangement.
    if (file == INVALID_HANDLE_VALUE) return false;
    // Zero-filled, and the read stops one byte short of the end, so the text is terminated however
    // long the file is. A failed read leaves it empty, which also means "inside".
    char text[16] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    return std::strncmp(text, "outside", 7) == 0;
}

// Declared ahead because DllMain needs its address before the definition at the end. WINAPI is
// essential: the game calls it through an import slot meant for Direct3DCreate9, and under that
// convention the function called removes the argument from the stack.
IDirect3D9* WINAPI OuterDirect3DCreate9(UINT version);

// Points the game's import of d3d9.dll's Direct3DCreate9 at `replacement`.
void RedirectGameImport(void* replacement) {
    // The module handle of the running program is also the address where its image starts, and the
    // offsets found in its headers count from there.
    auto* image = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    // Uses the 32-bit header layout, so this works only in a 32-bit process, as does storing a
    // function address in a DWORD further down.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
        image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // One descriptor stands for each imported DLL, and an entry whose Name is zero ends the table.
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(image + imports.VirtualAddress);
         entry->Name; ++entry) {
        // The letter case of a DLL name depends on how the game was linked, so it is ignored here;
        // the name of the function below has to match exactly.
        if (_stricmp(reinterpret_cast<const char*>(image + entry->Name), "d3d9.dll") != 0) continue;
        // Two parallel arrays: this one still holds the names of the imports, while the slots have
        // been overwritten with the addresses to call. The search therefore goes through the names
        // and the change is made in the slot of the same index.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(image + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(image + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name, and its value must not be taken for an offset to
            // one.
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(image + names->u1.AddressOfData);
            // Compares the whole name, so an import of Direct3DCreate9Ex is left as it is.
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "Direct3DCreate9") != 0) continue;
            DWORD protection = 0;
            // The page with the slots may be read-only, and writing to it would then crash the
            // game as it starts. The old protection is kept to be put back.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            slots->u1.Function = reinterpret_cast<DWORD>(replacement);
            // Restores the protection. The call insists on somewhere to store the previous value,
            // and the same variable will do, since its old content is no longer needed. The loop
            // then goes on, so a second matching slot would be changed as well.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
        }
    }
}

} // namespace

extern "C" {

// Not inlined into OuterDirect3DCreate9: the module's hook is at its first instruction.
__attribute__((noinline)) IDirect3D9* WINAPI Direct3DCreate9(UINT version) {
    // The system's function is looked up on each call. If it is not found, the game gets null,
    // just as when Direct3D itself cannot be created.
    const auto create = System<IDirect3D9*(WINAPI*)(UINT)>("Direct3DCreate9");
    IDirect3D9* real = create ? create(version) : nullptr;
    // Exactly one layer may wrap the object. In "outside" mode OuterDirect3DCreate9 does so with
    // the result of this call; wrapping here too would draw and report the quad twice per Present.
    return outside ? real : Wrap(real);
}

// Passes on the system's object unwrapped in both modes, so a device created through it shows no
// quad and writes no lines. When the system has no such function, the game is told so by an error
// code and can fall back on Direct3DCreate9.
HRESULT WINAPI Direct3DCreate9Ex(UINT version, IDirect3D9Ex** object) {
    const auto create = System<HRESULT(WINAPI*)(UINT, IDirect3D9Ex**)>("Direct3DCreate9Ex");
    return create ? create(version, object) : D3DERR_NOTAVAILABLE;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Nothing here depends on threads starting or ending, so those notifications are turned
        // off.
        DisableThreadLibraryCalls(module);
        // The mode has to be known before the first Direct3DCreate9 call, since that call decides
        // by it whether to wrap.
        outside = ModeIsOutside();
        // Done during attach so that the game's first call already goes through the changed slot.
        // In "inside" mode the import is left alone and leads to the export above.
        if (outside) RedirectGameImport(reinterpret_cast<void*>(&OuterDirect3DCreate9));
    }
    return TRUE;
}

} // extern "C"

namespace {

// Takes the place of Direct3DCreate9 in the game's import slot. The volatile pointer forces a real
// call to the export's address; a direct call could be bound in a way that skips the instruction
// where the hook sits.
IDirect3D9* WINAPI OuterDirect3DCreate9(UINT version) {
    // Through the export's first instruction, where the module's hook is once it is attached.
    IDirect3D9*(WINAPI* volatile create)(UINT) = &Direct3DCreate9;
    // By now the result has passed through the module's hook, if one is set, so this wrapper ends
    // up outermost and sees the game's calls first.
    return Wrap(create(version));
}

} // namespace

/*
 * Puts a complete Direct3D 9 device interface in front of a real device, so that an overlay can be
 * added without the game noticing a different object. `realDevice` keeps the real pointer and the
 * reference bookkeeping, and `core` keeps the overlay and swap chain state. Ordinary calls go
 * straight to `realDevice`, while calls that begin, present or reset a frame, or hand out a swap
 * chain or the Direct3D object, also involve `core`. Swap chain proxies come back through the link
 * methods near the end, so their presents reach the same `core`. The longer bodies are in the
 * .cpp, which instantiates the template for both interfaces.
 */
#pragma once

#include "config/settings.h"
#include "graphics/device_proxy_core.h"
#include "graphics/proxied_object.h"
#include "graphics/proxy_links.h"

#include <d3d9.h>

// What the game holds in place of its IDirect3DDevice9 (Direct3DDevice9APIWrapper) or
// IDirect3DDevice9Ex (Direct3DDevice9ExAPIWrapper, which adds the Ex methods). Every method
// forwards to the real device; Present first draws the overlay menu into the frame, Reset and
// the game's last Release take care of the overlay's resources, and the swap chains and the
// Direct3D object the device hands out are their proxies. The methods keep the interface's
// slot order.
template <typename Interface>
class BasicDirect3DDevice9APIWrapper : public Interface, public DeviceProxyLink {
  public:
    // Takes over the caller's reference to `real`; holds `direct3D`, the proxy it was made by.
    // `settings` (may be none) outlives the proxy.
    BasicDirect3DDevice9APIWrapper(Interface* real, const Settings* settings,
                                   Direct3DProxyLink& direct3D) noexcept;

    // Turns any request into the windowed presentation that forced windowed mode uses, in the
    // caller's own structure; sizes, buffers and flags stay as the game set them.
    static void ApplyWindowedOverride(D3DPRESENT_PARAMETERS& parameters) noexcept {
        // Static, so it can be applied to creation parameters while no device exists yet.
        DeviceProxyCore::ApplyWindowedOverride(parameters);
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    // Counts through `realDevice`, which tells the game's references from the holds of swap chain
    // proxies. Release needs that difference to know when the game has let go.
    STDMETHODIMP_(ULONG) AddRef() override;
    // Can delete the proxy. If a swap chain proxy still holds it, the overlay goes but the object
    // stays until DropHold.
    STDMETHODIMP_(ULONG) Release() override;
    // A lost device is reported to the game unchanged, so the game's own recovery loop decides
    // when to call Reset.
    STDMETHODIMP TestCooperativeLevel() override { return realDevice->TestCooperativeLevel(); }
    STDMETHODIMP_(UINT) GetAvailableTextureMem() override { return realDevice->GetAvailableTextureMem(); }
    STDMETHODIMP EvictManagedResources() override { return realDevice->EvictManagedResources(); }
    // The game has to get the Direct3D proxy here; with the real object, a device it created next
    // would bypass the proxies.
    STDMETHODIMP GetDirect3D(IDirect3D9** direct3D) override;
    STDMETHODIMP GetDeviceCaps(D3DCAPS9* caps) override { return realDevice->GetDeviceCaps(caps); }
    // For a windowed device this is the desktop's mode, which can differ from the back buffer size
    // the game asked for.
    STDMETHODIMP GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override {
        return realDevice->GetDisplayMode(swapChain, mode);
    }
    STDMETHODIMP GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override {
        return realDevice->GetCreationParameters(parameters);
    }
    // `cursorBitmap` is a real surface, because surfaces are not wrapped, and so needs no
    // translation.
    STDMETHODIMP SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) override {
        return realDevice->SetCursorProperties(xHotSpot, yHotSpot, cursorBitmap);
    }
    // Returning the result of a void call is valid C++, which lets the void methods share the
    // shape of the other forwarders.
    STDMETHODIMP_(void) SetCursorPosition(int x, int y, DWORD flags) override {
        return realDevice->SetCursorPosition(x, y, flags);
    }
    // The result is the cursor's previous visibility, not a status, so it must not be tested as an
    // HRESULT.
    STDMETHODIMP_(WINBOOL) ShowCursor(WINBOOL show) override { return realDevice->ShowCursor(show); }
    STDMETHODIMP CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentationParameters,
                                           IDirect3DSwapChain9** swapChain) override;
    STDMETHODIMP GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) override;
    // Counts the device's implicit swap chains, not those from CreateAdditionalSwapChain. With a
    // count of 1, index 0 is the one valid index for GetSwapChain, and that is the chain treated
    // as the device's own frame.
    STDMETHODIMP_(UINT) GetNumberOfSwapChains() override { return realDevice->GetNumberOfSwapChains(); }
    // Goes through `core` because a plain device refuses to reset while default-pool resources are
    // alive, and the overlay's would count among them as much as the game's.
    STDMETHODIMP Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    // The overlay is drawn before the real call: afterwards the frame is already on its way to the
    // screen, and with the discard swap effect the back buffer's contents are undefined. `core`
    // then receives the result, failures included.
    STDMETHODIMP Present(const RECT* sourceRect, const RECT* destinationRect, HWND destinationWindow,
                         const RGNDATA* dirtyRegion) override;
    // Hands out the real surface. Since the overlay is drawn at Present, a game that reads this
    // surface earlier in the frame finds its own picture.
    STDMETHODIMP GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                               IDirect3DSurface9** backBuffer) override {
        return realDevice->GetBackBuffer(swapChain, index, type, backBuffer);
    }
    STDMETHODIMP GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* rasterStatus) override {
        return realDevice->GetRasterStatus(swapChain, rasterStatus);
    }
    STDMETHODIMP SetDialogBoxMode(WINBOOL enableDialogs) override {
        return realDevice->SetDialogBoxMode(enableDialogs);
    }
    // There is no result to pass on, so a ramp that has no effect goes unreported, just as it
    // would on the real device.
    STDMETHODIMP_(void) SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override {
        return realDevice->SetGammaRamp(swapChain, flags, ramp);
    }
    STDMETHODIMP_(void) GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override {
        return realDevice->GetGammaRamp(swapChain, ramp);
    }
    // The resource creators from here on give the game real objects, not proxies. That is why
    // later methods can pass textures, buffers, surfaces and shaders straight on: a texture made
    // here reaches SetTexture as the pointer the real device knows. Wrapping one resource type
    // would mean unwrapping it in every method that takes it.
    STDMETHODIMP CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                               D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) override {
        return realDevice->CreateTexture(width, height, levels, usage, format, pool, texture, sharedHandle);
    }
    STDMETHODIMP CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                     D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** volumeTexture,
                                     HANDLE* sharedHandle) override {
        return realDevice->CreateVolumeTexture(width, height, depth, levels, usage, format, pool,
                                               volumeTexture, sharedHandle);
    }
    STDMETHODIMP CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) override {
        return realDevice->CreateCubeTexture(edgeLength, levels, usage, format, pool, cubeTexture,
                                             sharedHandle);
    }
    // `length` is in bytes, not vertices: 100 vertices of 32 bytes need 3200. `fvf` may be zero
    // for a buffer described by a vertex declaration.
    STDMETHODIMP CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                    IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override {
        return realDevice->CreateVertexBuffer(length, usage, fvf, pool, vertexBuffer, sharedHandle);
    }
    // `length` is again in bytes: 300 indices take 600 with a 16-bit format and 1200 with a 32-bit
    // one.
    STDMETHODIMP CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override {
        return realDevice->CreateIndexBuffer(length, usage, format, pool, indexBuffer, sharedHandle);
    }
    // Nothing here records the new surface. Render targets live in the default pool, so on a plain
    // device the game must release its own before Reset; the proxy does not do that for it.
    STDMETHODIMP CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                    WINBOOL lockable, IDirect3DSurface9** surface,
                                    HANDLE* sharedHandle) override {
        return realDevice->CreateRenderTarget(width, height, format, multiSample, multisampleQuality,
                                              lockable, surface, sharedHandle);
    }
    STDMETHODIMP CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                           D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                           WINBOOL discard, IDirect3DSurface9** surface,
                                           HANDLE* sharedHandle) override {
        return realDevice->CreateDepthStencilSurface(width, height, format, multiSample, multisampleQuality,
                                                     discard, surface, sharedHandle);
    }
    // Both surfaces are real ones belonging to the same real device, so neither needs translating.
    // A null rectangle or point is meaningful to the runtime and must be passed on as null.
    STDMETHODIMP UpdateSurface(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                               IDirect3DSurface9* destinationSurface,
                               const POINT* destinationPoint) override {
        return realDevice->UpdateSurface(sourceSurface, sourceRect, destinationSurface, destinationPoint);
    }
    STDMETHODIMP UpdateTexture(IDirect3DBaseTexture9* sourceTexture,
                               IDirect3DBaseTexture9* destinationTexture) override {
        return realDevice->UpdateTexture(sourceTexture, destinationTexture);
    }
    // Copies what the target holds at this moment; a copy of the back buffer taken before Present
    // comes without the overlay.
    STDMETHODIMP GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                     IDirect3DSurface9* destinationSurface) override {
        return realDevice->GetRenderTargetData(renderTarget, destinationSurface);
    }
    // Reads the picture already on screen, so unlike a back buffer copy it can include the
    // overlay. For a windowed device the destination must be as large as the desktop, not the
    // window, which matters under forced windowed mode.
    STDMETHODIMP GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destinationSurface) override {
        return realDevice->GetFrontBufferData(swapChain, destinationSurface);
    }
    STDMETHODIMP StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                             IDirect3DSurface9* destinationSurface, const RECT* destinationRect,
                             D3DTEXTUREFILTERTYPE filter) override {
        return realDevice->StretchRect(sourceSurface, sourceRect, destinationSurface, destinationRect,
                                       filter);
    }
    // Unlike Clear, a fill is not reported to `core` as the start of a frame.
    STDMETHODIMP ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override {
        return realDevice->ColorFill(surface, rect, color);
    }
    STDMETHODIMP CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                             IDirect3DSurface9** surface, HANDLE* sharedHandle) override {
        return realDevice->CreateOffscreenPlainSurface(width, height, format, pool, surface, sharedHandle);
    }
    // Null unbinds a target at index 1 or above, but the runtime refuses it for index 0. Both
    // cases are left to the real device.
    STDMETHODIMP SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) override {
        return realDevice->SetRenderTarget(renderTargetIndex, renderTarget);
    }
    // Returns the same pointer the game passed to SetRenderTarget, as neither direction
    // translates, so saving and later restoring a target works. The reference that comes with it
    // is the game's to release.
    STDMETHODIMP GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) override {
        return realDevice->GetRenderTarget(renderTargetIndex, renderTarget);
    }
    STDMETHODIMP SetDepthStencilSurface(IDirect3DSurface9* depthStencil) override {
        return realDevice->SetDepthStencilSurface(depthStencil);
    }
    // Without a bound depth surface the real device returns an error; the game sees that code
    // unchanged.
    STDMETHODIMP GetDepthStencilSurface(IDirect3DSurface9** depthStencil) override {
        return realDevice->GetDepthStencilSurface(depthStencil);
    }
    // `core` is told before the real call and whatever its result. A frame that clears first and
    // then begins a scene reports twice, and one with three scenes reports at least three times,
    // so FrameBegun has to accept repeats within a frame.
    STDMETHODIMP BeginScene() override {
        core.FrameBegun();
        return realDevice->BeginScene();
    }
    // Not treated as the end of the frame, because a frame may contain several scenes; Present
    // marks the end.
    STDMETHODIMP EndScene() override { return realDevice->EndScene(); }
    // Clear is legal outside a scene and often comes before BeginScene, so it too counts as a
    // frame's beginning. Without the report here, `core` would hear of such a frame only later.
    STDMETHODIMP Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                       DWORD stencil) override {
        core.FrameBegun();
        return realDevice->Clear(rectCount, rects, flags, color, z, stencil);
    }
    // The proxy keeps no copy of device state: setters write to the real device and getters read
    // from it. Anything drawn through the real pointer must therefore put back the state it
    // changes, or the game's next draw would use it.
    STDMETHODIMP SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        return realDevice->SetTransform(state, matrix);
    }
    STDMETHODIMP GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
        return realDevice->GetTransform(state, matrix);
    }
    STDMETHODIMP MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        return realDevice->MultiplyTransform(state, matrix);
    }
    STDMETHODIMP SetViewport(const D3DVIEWPORT9* viewport) override {
        return realDevice->SetViewport(viewport);
    }
    STDMETHODIMP GetViewport(D3DVIEWPORT9* viewport) override { return realDevice->GetViewport(viewport); }
    STDMETHODIMP SetMaterial(const D3DMATERIAL9* material) override {
        return realDevice->SetMaterial(material);
    }
    STDMETHODIMP GetMaterial(D3DMATERIAL9* material) override { return realDevice->GetMaterial(material); }
    STDMETHODIMP SetLight(DWORD index, const D3DLIGHT9* light) override {
        return realDevice->SetLight(index, light);
    }
    STDMETHODIMP GetLight(DWORD index, D3DLIGHT9* light) override {
        return realDevice->GetLight(index, light);
    }
    STDMETHODIMP LightEnable(DWORD index, WINBOOL enable) override {
        return realDevice->LightEnable(index, enable);
    }
    STDMETHODIMP GetLightEnable(DWORD index, WINBOOL* enable) override {
        return realDevice->GetLightEnable(index, enable);
    }
    // `plane` carries no length; the runtime reads four floats from it, so the caller must supply
    // all four.
    STDMETHODIMP SetClipPlane(DWORD index, const float* plane) override {
        return realDevice->SetClipPlane(index, plane);
    }
    STDMETHODIMP GetClipPlane(DWORD index, float* plane) override {
        return realDevice->GetClipPlane(index, plane);
    }
    // Float-valued states travel as raw bits in `value`: a depth bias of 1.0f arrives as
    // 0x3F800000. It has to go on unconverted.
    STDMETHODIMP SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return realDevice->SetRenderState(state, value);
    }
    // On a device created as pure, many state getters fail by design; the game receives that
    // failure instead of a remembered value.
    STDMETHODIMP GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return realDevice->GetRenderState(state, value);
    }
    // The state block is the real object, so its Capture and Apply act on the real device directly
    // and do not pass through this proxy.
    STDMETHODIMP CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock) override {
        return realDevice->CreateStateBlock(type, stateBlock);
    }
    // Until EndStateBlock the runtime records state calls instead of applying them. This works
    // because the setters here reach the same real device that is recording.
    STDMETHODIMP BeginStateBlock() override { return realDevice->BeginStateBlock(); }
    STDMETHODIMP EndStateBlock(IDirect3DStateBlock9** stateBlock) override {
        return realDevice->EndStateBlock(stateBlock);
    }
    STDMETHODIMP SetClipStatus(const D3DCLIPSTATUS9* clipStatus) override {
        return realDevice->SetClipStatus(clipStatus);
    }
    STDMETHODIMP GetClipStatus(D3DCLIPSTATUS9* clipStatus) override {
        return realDevice->GetClipStatus(clipStatus);
    }
    // The texture comes back with a reference added for the game, which has to release it.
    STDMETHODIMP GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
        return realDevice->GetTexture(stage, texture);
    }
    // Null unbinds the stage. The real device keeps its own reference to a bound texture, so the
    // proxy tracks none.
    STDMETHODIMP SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        return realDevice->SetTexture(stage, texture);
    }
    STDMETHODIMP GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
        return realDevice->GetTextureStageState(stage, type, value);
    }
    STDMETHODIMP SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        return realDevice->SetTextureStageState(stage, type, value);
    }
    // Sampler numbers have a gap: pixel samplers are 0 to 15, while vertex texture samplers start
    // at 257. A simple upper limit added here or in SetSamplerState would break vertex textures.
    STDMETHODIMP GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
        return realDevice->GetSamplerState(sampler, type, value);
    }
    STDMETHODIMP SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        return realDevice->SetSamplerState(sampler, type, value);
    }
    STDMETHODIMP ValidateDevice(DWORD* numPasses) override { return realDevice->ValidateDevice(numPasses); }
    // `entries` has no length argument; the runtime expects a full palette of 256 entries.
    STDMETHODIMP SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) override {
        return realDevice->SetPaletteEntries(paletteNumber, entries);
    }
    STDMETHODIMP GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) override {
        return realDevice->GetPaletteEntries(paletteNumber, entries);
    }
    STDMETHODIMP SetCurrentTexturePalette(UINT paletteNumber) override {
        return realDevice->SetCurrentTexturePalette(paletteNumber);
    }
    STDMETHODIMP GetCurrentTexturePalette(UINT* paletteNumber) override {
        return realDevice->GetCurrentTexturePalette(paletteNumber);
    }
    STDMETHODIMP SetScissorRect(const RECT* rect) override { return realDevice->SetScissorRect(rect); }
    STDMETHODIMP GetScissorRect(RECT* rect) override { return realDevice->GetScissorRect(rect); }
    STDMETHODIMP SetSoftwareVertexProcessing(WINBOOL software) override {
        return realDevice->SetSoftwareVertexProcessing(software);
    }
    STDMETHODIMP_(WINBOOL) GetSoftwareVertexProcessing() override {
        return realDevice->GetSoftwareVertexProcessing();
    }
    STDMETHODIMP SetNPatchMode(float segments) override { return realDevice->SetNPatchMode(segments); }
    // Returns the value itself, so there is no status through which a failure could be seen.
    STDMETHODIMP_(float) GetNPatchMode() override { return realDevice->GetNPatchMode(); }
    // Draw calls do not report a frame's beginning. They are valid only inside a scene, so
    // BeginScene has already done it. The count is in primitives: 2 triangles use 6 vertices as a
    // list but 4 as a strip.
    STDMETHODIMP DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                               UINT primitiveCount) override {
        return realDevice->DrawPrimitive(primitiveType, startVertex, primitiveCount);
    }
    // `baseVertexIndex` is signed and is added to each index: with a base of 100, index 3 fetches
    // vertex 103. The remaining arguments are all plain integers, so two swapped by mistake would
    // still compile.
    STDMETHODIMP DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex,
                                      UINT minVertexIndex, UINT numVertices, UINT startIndex,
                                      UINT primCount) override {
        return realDevice->DrawIndexedPrimitive(primitiveType, baseVertexIndex, minVertexIndex, numVertices,
                                                startIndex, primCount);
    }
    // Vertices come from the caller's memory, which need only stay valid for the call. The runtime
    // leaves stream 0 unset afterwards, so the game must bind its vertex buffer again before the
    // next buffered draw.
    STDMETHODIMP DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* data,
                                 UINT stride) override {
        return realDevice->DrawPrimitiveUP(primitiveType, primitiveCount, data, stride);
    }
    // As with DrawPrimitiveUP, stream 0 is cleared afterwards, and here the bound index buffer is
    // too.
    STDMETHODIMP DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT vertexCount,
                                        UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                        const void* data, UINT stride) override {
        return realDevice->DrawIndexedPrimitiveUP(primitiveType, minVertexIndex, vertexCount, primitiveCount,
                                                  indexData, indexFormat, data, stride);
    }
    STDMETHODIMP ProcessVertices(UINT sourceStartIndex, UINT destinationIndex, UINT vertexCount,
                                 IDirect3DVertexBuffer9* destinationBuffer,
                                 IDirect3DVertexDeclaration9* declaration, DWORD flags) override {
        return realDevice->ProcessVertices(sourceStartIndex, destinationIndex, vertexCount, destinationBuffer,
                                           declaration, flags);
    }
    // The element array is ended by its D3DDECL_END entry instead of a count; without that entry
    // the runtime would read past the array.
    STDMETHODIMP CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                         IDirect3DVertexDeclaration9** declaration) override {
        return realDevice->CreateVertexDeclaration(elements, declaration);
    }
    STDMETHODIMP SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
        return realDevice->SetVertexDeclaration(declaration);
    }
    STDMETHODIMP GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override {
        return realDevice->GetVertexDeclaration(declaration);
    }
    // Shares one slot with SetVertexDeclaration: whichever was called last decides the vertex
    // layout, so the order of the game's calls must be kept.
    STDMETHODIMP SetFVF(DWORD fvf) override { return realDevice->SetFVF(fvf); }
    STDMETHODIMP GetFVF(DWORD* fvf) override { return realDevice->GetFVF(fvf); }
    // The byte code comes without a size, because the runtime finds its end from the code itself.
    // The proxy therefore cannot check its length.
    STDMETHODIMP CreateVertexShader(const DWORD* byteCode, IDirect3DVertexShader9** shader) override {
        return realDevice->CreateVertexShader(byteCode, shader);
    }
    STDMETHODIMP SetVertexShader(IDirect3DVertexShader9* shader) override {
        return realDevice->SetVertexShader(shader);
    }
    STDMETHODIMP GetVertexShader(IDirect3DVertexShader9** shader) override {
        return realDevice->GetVertexShader(shader);
    }
    // `count` is in registers of four floats, not in floats: 4 registers, enough for one 4x4
    // matrix, read 16 values from `data`.
    STDMETHODIMP SetVertexShaderConstantF(UINT startRegister, const float* data, UINT count) override {
        return realDevice->SetVertexShaderConstantF(startRegister, data, count);
    }
    STDMETHODIMP GetVertexShaderConstantF(UINT startRegister, float* constantData,
                                          UINT vector4fCount) override {
        return realDevice->GetVertexShaderConstantF(startRegister, constantData, vector4fCount);
    }
    // Integer registers also hold four values each, so a count of 2 reads 8 ints.
    STDMETHODIMP SetVertexShaderConstantI(UINT startRegister, const int* data, UINT count) override {
        return realDevice->SetVertexShaderConstantI(startRegister, data, count);
    }
    STDMETHODIMP GetVertexShaderConstantI(UINT startRegister, int* constantData,
                                          UINT vector4iCount) override {
        return realDevice->GetVertexShaderConstantI(startRegister, constantData, vector4iCount);
    }
    // Boolean registers hold a single value, so here a count of 3 reads just 3 entries, unlike the
    // float and integer forms.
    STDMETHODIMP SetVertexShaderConstantB(UINT startRegister, const WINBOOL* data, UINT count) override {
        return realDevice->SetVertexShaderConstantB(startRegister, data, count);
    }
    STDMETHODIMP GetVertexShaderConstantB(UINT startRegister, WINBOOL* constantData,
                                          UINT boolCount) override {
        return realDevice->GetVertexShaderConstantB(startRegister, constantData, boolCount);
    }
    // `offsetInBytes` and `stride` are both bytes: vertex 10 at an offset of 64 with a stride of
    // 32 begins at byte 384.
    STDMETHODIMP SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                 UINT stride) override {
        return realDevice->SetStreamSource(streamNumber, streamData, offsetInBytes, stride);
    }
    STDMETHODIMP GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                                 UINT* stride) override {
        return realDevice->GetStreamSource(streamNumber, streamData, offsetInBytes, stride);
    }
    // `divider` is a bit field as well as a number: for instancing, its top bits carry the
    // indexed-data or instance-data flag beside the count. Clamping it would lose them.
    STDMETHODIMP SetStreamSourceFreq(UINT streamNumber, UINT divider) override {
        return realDevice->SetStreamSourceFreq(streamNumber, divider);
    }
    STDMETHODIMP GetStreamSourceFreq(UINT streamNumber, UINT* divider) override {
        return realDevice->GetStreamSourceFreq(streamNumber, divider);
    }
    // The real device holds its own reference to the bound buffer; null unbinds it.
    STDMETHODIMP SetIndices(IDirect3DIndexBuffer9* indexData) override {
        return realDevice->SetIndices(indexData);
    }
    STDMETHODIMP GetIndices(IDirect3DIndexBuffer9** indexData) override {
        return realDevice->GetIndices(indexData);
    }
    STDMETHODIMP CreatePixelShader(const DWORD* byteCode, IDirect3DPixelShader9** shader) override {
        return realDevice->CreatePixelShader(byteCode, shader);
    }
    STDMETHODIMP SetPixelShader(IDirect3DPixelShader9* shader) override {
        return realDevice->SetPixelShader(shader);
    }
    STDMETHODIMP GetPixelShader(IDirect3DPixelShader9** shader) override {
        return realDevice->GetPixelShader(shader);
    }
    // Counts four-float registers as the vertex shader version does, but writes to the pixel
    // shader's separate set.
    STDMETHODIMP SetPixelShaderConstantF(UINT startRegister, const float* data, UINT count) override {
        return realDevice->SetPixelShaderConstantF(startRegister, data, count);
    }
    STDMETHODIMP GetPixelShaderConstantF(UINT startRegister, float* constantData,
                                         UINT vector4fCount) override {
        return realDevice->GetPixelShaderConstantF(startRegister, constantData, vector4fCount);
    }
    STDMETHODIMP SetPixelShaderConstantI(UINT startRegister, const int* data, UINT count) override {
        return realDevice->SetPixelShaderConstantI(startRegister, data, count);
    }
    STDMETHODIMP GetPixelShaderConstantI(UINT startRegister, int* constantData, UINT vector4iCount) override {
        return realDevice->GetPixelShaderConstantI(startRegister, constantData, vector4iCount);
    }
    STDMETHODIMP SetPixelShaderConstantB(UINT startRegister, const WINBOOL* data, UINT count) override {
        return realDevice->SetPixelShaderConstantB(startRegister, data, count);
    }
    STDMETHODIMP GetPixelShaderConstantB(UINT startRegister, WINBOOL* constantData, UINT boolCount) override {
        return realDevice->GetPixelShaderConstantB(startRegister, constantData, boolCount);
    }
    // `segmentCount` points to four floats, one for each edge, and may be null. `patchInfo` may be
    // null as well when `handle` names a patch the runtime has cached.
    STDMETHODIMP DrawRectPatch(UINT handle, const float* segmentCount,
                               const D3DRECTPATCH_INFO* patchInfo) override {
        return realDevice->DrawRectPatch(handle, segmentCount, patchInfo);
    }
    // A triangular patch has three edges, so three floats are read here instead of four.
    STDMETHODIMP DrawTriPatch(UINT handle, const float* segmentCount,
                              const D3DTRIPATCH_INFO* patchInfo) override {
        return realDevice->DrawTriPatch(handle, segmentCount, patchInfo);
    }
    STDMETHODIMP DeletePatch(UINT handle) override { return realDevice->DeletePatch(handle); }
    // A null `query` is a valid way to ask whether a query type is supported, so it must reach the
    // real device and not be rejected here.
    STDMETHODIMP CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override {
        return realDevice->CreateQuery(type, query);
    }

    // Both interfaces the template is used with are or derive from IDirect3DDevice9, so swap chain
    // proxies can work with one pointer type.
    IDirect3DDevice9* RealDevice() const noexcept override { return realDevice.Get(); }
    // Adds no reference. A caller that gives this pointer to the game has to account for it
    // through AdoptGameReference.
    IDirect3DDevice9* GameDevice() noexcept override { return this; }
    // Also covers a game that had released the device and regains it through a swap chain: the
    // overlay released back then is created again.
    void AdoptGameReference() noexcept override;
    // Keeps the proxy object in memory without counting as a reference of the game. Each Hold
    // needs one matching DropHold.
    void Hold() noexcept override { realDevice.Hold(); }
    // Can delete the proxy, so a swap chain proxy must not use its device link after this call.
    void DropHold() noexcept override;
    // Supplies the real device, so a caller names only its route. The device's own Present uses
    // PresentRoute::Device with the same `core`, which can thus tell the ways a frame arrives
    // apart.
    void BeforePresent(PresentRoute route) noexcept override { core.BeforePresent(realDevice.Get(), route); }
    // Belongs after the real present of the same route, with that call's result.
    void AfterPresent(PresentRoute route, HRESULT result) noexcept override {
        core.AfterPresent(route, result);
    }
    // The lock is reached through `core`, a member of this proxy, so it must not be used after a
    // DropHold that may have freed the proxy.
    SlimLock& SwapChainLock() noexcept override { return core.SwapChainLock(); }
    // Takes the real swap chain, the same pointer that was given to SwapChainProxy, and not the
    // proxy made for it.
    void ForgetSwapChain(IDirect3DSwapChain9* real) noexcept override { core.ForgetSwapChain(real); }

  protected:
    // Freed only when neither the game nor a swap chain proxy holds it.
    virtual ~BasicDirect3DDevice9APIWrapper() = default;

    // Declared before `core`, so it is built first and destroyed last: the real device's holder is
    // still there while `core` is being torn down.
    ProxiedObject<Interface> realDevice;
    // Not a template itself: it is handed the real device as a plain argument where it needs one,
    // so both interfaces share its code.
    DeviceProxyCore core;
};

// Adds nothing to the base beyond its constructor, as the base already implements the whole plain
// interface. Being final, it is the exact type that `delete this` in the base destroys, through
// the virtual destructor.
class Direct3DDevice9APIWrapper final : public BasicDirect3DDevice9APIWrapper<IDirect3DDevice9> {
  public:
    using BasicDirect3DDevice9APIWrapper::BasicDirect3DDevice9APIWrapper;
};

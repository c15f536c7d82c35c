#include "graphics/saved_device_state.h"

#include "graphics/text_layout.h"

#include <algorithm>

// Everything that decides how a pre-transformed, textured, blended triangle reaches the render
// target.
void SetTextStates(IDirect3DDevice9* device) noexcept {
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_CLIPPING, TRUE);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, FALSE);
    device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 0);
    device->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x0F);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetRenderState(D3DRS_WRAP0, 0);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetRenderState(D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    // An instanced stream 0 would repeat the text's vertices.
    device->SetStreamSourceFreq(0, 1);
}

HRESULT OverlayHandBack::Prepare(IDirect3DDevice9* device) noexcept {
    if (renderTargets == 0) {
        D3DCAPS9 caps{};
        const HRESULT result = device->GetDeviceCaps(&caps);
        if (FAILED(result)) return result;
        renderTargets = std::clamp<DWORD>(caps.NumSimultaneousRTs, 1, 4);
    }
    prepared = true;
    return S_OK;
}

SavedDeviceState::SavedDeviceState(IDirect3DDevice9* device, OverlayHandBack& handBack) noexcept
    : device(device) {
    if (!handBack.Prepared()) {
        Take(L"the overlay's hand-back", E_FAIL);
        return;
    }
    // A device without a render target has nothing to draw into.
    if (!Take(L"GetRenderTarget", device->GetRenderTarget(0, renderTargets[0].GetAddressOf()))) return;
    // None bound is a state of its own (D3DERR_NOTFOUND): given back as none.
    for (DWORD index = 1; index < handBack.RenderTargets(); ++index)
        device->GetRenderTarget(index, renderTargets[index].GetAddressOf());
    device->GetDepthStencilSurface(depthStencil.GetAddressOf());
    // Every state the drawing changes, in a block of this frame only: recording sets nothing on
    // the device, and the capture takes the game's values and objects, held until the
    // hand-back. One block a frame, released before the next: a block kept between frames
    // would have to go before a reset made through any pointer, which the overlay cannot see.
    // A game recording a block of its own at Present makes BeginStateBlock fail here.
    if (!Take(L"BeginStateBlock", device->BeginStateBlock())) return;
    SetTextStates(device);
    const D3DVIEWPORT9 viewport{0, 0, 1, 1, 0.0f, 1.0f};
    const RECT scissor{0, 0, 1, 1};
    device->SetViewport(&viewport);
    device->SetScissorRect(&scissor);
    device->SetTexture(0, nullptr);
    device->SetFVF(GLYPH_VERTEX_FVF);
    device->SetStreamSource(0, nullptr, 0, 0);
    if (!Take(L"EndStateBlock", device->EndStateBlock(gameStates.GetAddressOf()))) return;
    if (!Take(L"Capture", gameStates->Capture())) return;
    saved = true;
}

bool SavedDeviceState::Take(const wchar_t* call, HRESULT result) noexcept {
    if (SUCCEEDED(result)) return true;
    failedCall = call;
    failedResult = result;
    gameStates.Reset();
    for (auto& target : renderTargets) target.Reset();
    depthStencil.Reset();
    return false;
}

HRESULT SavedDeviceState::TargetBackBuffer(IDirect3DSurface9* backBuffer,
                                           const D3DSURFACE_DESC& description) noexcept {
    if (!saved) return E_FAIL;
    // Every target takes the drawing; the others go first, as all must be the same size.
    for (DWORD index = 1; index < MAX_RENDER_TARGETS; ++index) {
        if (!renderTargets[index]) continue;
        othersUnbound = true;
        const HRESULT result = device->SetRenderTarget(index, nullptr);
        if (FAILED(result)) return result;
    }
    if (backBuffer != renderTargets[0].Get()) {
        // The game's depth surface may be smaller than the back buffer; the text needs none.
        targetChanged = true;
        HRESULT result = device->SetRenderTarget(0, backBuffer);
        if (SUCCEEDED(result)) result = device->SetDepthStencilSurface(nullptr);
        if (FAILED(result)) return result;
    }
    const D3DVIEWPORT9 whole{0, 0, description.Width, description.Height, 0.0f, 1.0f};
    return device->SetViewport(&whole);
}

HRESULT SavedDeviceState::Restore() noexcept {
    if (!saved) return S_OK;
    saved = false;
    HRESULT first = S_OK;
    const auto keep = [&first](HRESULT result) {
        if (SUCCEEDED(first)) first = result;
    };
    // Setting render target 0 resets the viewport and scissor rectangle: the targets go first.
    if (targetChanged) {
        keep(device->SetRenderTarget(0, renderTargets[0].Get()));
        keep(device->SetDepthStencilSurface(depthStencil.Get()));
    }
    if (othersUnbound) {
        for (DWORD index = 1; index < MAX_RENDER_TARGETS; ++index) {
            if (renderTargets[index]) keep(device->SetRenderTarget(index, renderTargets[index].Get()));
        }
    }
    keep(gameStates->Apply());
    gameStates.Reset();
    for (auto& target : renderTargets) target.Reset();
    depthStencil.Reset();
    return first;
}

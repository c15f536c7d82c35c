#include "graphics/saved_device_state.h"

SavedDeviceState::SavedDeviceState(IDirect3DDevice9* device) noexcept : device(device) {
    // A device without a render target has nothing to draw into.
    if (FAILED(device->GetRenderTarget(0, renderTarget.GetAddressOf()))) return;
    // None bound is a state of its own (D3DERR_NOTFOUND): given back as none.
    device->GetDepthStencilSurface(depthStencil.GetAddressOf());
    if (FAILED(device->GetViewport(&viewport)) || FAILED(device->GetScissorRect(&scissorRect))) return;
    // A new block each time: it captures at creation, and releasing it after the hand-back
    // lets go of the game's textures, buffers and shaders.
    device->CreateStateBlock(D3DSBT_ALL, stateBlock.GetAddressOf());
}

HRESULT SavedDeviceState::Restore() noexcept {
    if (!stateBlock) return S_OK;
    // Setting a render target resets the viewport: the targets go first.
    HRESULT results[] = {device->SetRenderTarget(0, renderTarget.Get()),
                         device->SetDepthStencilSurface(depthStencil.Get()), stateBlock->Apply(),
                         device->SetViewport(&viewport), device->SetScissorRect(&scissorRect)};
    stateBlock.Reset();
    renderTarget.Reset();
    depthStencil.Reset();
    for (HRESULT result : results) {
        if (FAILED(result)) return result;
    }
    return S_OK;
}

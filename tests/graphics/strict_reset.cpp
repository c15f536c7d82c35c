#include "graphics/strict_reset.h"

#include "graphics/d3d9_test_device.h"

#include <wrl/client.h>

#include <algorithm>
#include <map>

namespace {

// Slots of IDirect3DDevice9 and IDirect3DStateBlock9 (published order).
constexpr int RESET_SLOT = 16;
constexpr int CREATE_STATE_BLOCK_SLOT = 59;
constexpr int END_STATE_BLOCK_SLOT = 61;
constexpr int RELEASE_SLOT = 2;

using ResetMethod = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);
using CreateBlockMethod = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DSTATEBLOCKTYPE,
                                                      IDirect3DStateBlock9**);
using EndBlockMethod = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, IDirect3DStateBlock9**);
using ReleaseMethod = ULONG(STDMETHODCALLTYPE*)(IDirect3DStateBlock9*);

ResetMethod realReset = nullptr;
CreateBlockMethod realCreateBlock = nullptr;
EndBlockMethod realEndBlock = nullptr;
ReleaseMethod realRelease = nullptr;
// Each state block alive, with the device it was made on.
std::map<IDirect3DStateBlock9*, IDirect3DDevice9*> alive;
int refused = 0;

HRESULT STDMETHODCALLTYPE StrictlyReset(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* parameters) {
    if (StrictReset::Alive(device) > 0) {
        ++refused;
        return D3DERR_INVALIDCALL;
    }
    return realReset(device, parameters);
}

HRESULT STDMETHODCALLTYPE CountCreateBlock(IDirect3DDevice9* device, D3DSTATEBLOCKTYPE type,
                                           IDirect3DStateBlock9** block) {
    const HRESULT result = realCreateBlock(device, type, block);
    if (SUCCEEDED(result) && block && *block) alive[*block] = device;
    return result;
}

HRESULT STDMETHODCALLTYPE CountEndBlock(IDirect3DDevice9* device, IDirect3DStateBlock9** block) {
    const HRESULT result = realEndBlock(device, block);
    if (SUCCEEDED(result) && block && *block) alive[*block] = device;
    return result;
}

ULONG STDMETHODCALLTYPE CountRelease(IDirect3DStateBlock9* block) {
    const ULONG left = realRelease(block);
    if (left == 0) alive.erase(block);
    return left;
}

} // namespace

StrictReset::StrictReset() {
    alive.clear();
    refused = 0;
    const TestDevice throwaway;
    IDirect3DDevice9* device = throwaway.get();
    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> block;
    if (!device || FAILED(device->BeginStateBlock()) || FAILED(device->EndStateBlock(&block))) return;
    patches.push_back(
        std::make_unique<MethodPatch>(device, RESET_SLOT, reinterpret_cast<void*>(&StrictlyReset)));
    realReset = patches.back()->Original<ResetMethod>();
    patches.push_back(std::make_unique<MethodPatch>(device, CREATE_STATE_BLOCK_SLOT,
                                                    reinterpret_cast<void*>(&CountCreateBlock)));
    realCreateBlock = patches.back()->Original<CreateBlockMethod>();
    patches.push_back(
        std::make_unique<MethodPatch>(device, END_STATE_BLOCK_SLOT, reinterpret_cast<void*>(&CountEndBlock)));
    realEndBlock = patches.back()->Original<EndBlockMethod>();
    patches.push_back(
        std::make_unique<MethodPatch>(block.Get(), RELEASE_SLOT, reinterpret_cast<void*>(&CountRelease)));
    realRelease = patches.back()->Original<ReleaseMethod>();
}

// The last patch first: each gives back what its slot held.
StrictReset::~StrictReset() {
    while (!patches.empty()) patches.pop_back();
    alive.clear();
}

int StrictReset::Alive(IDirect3DDevice9* device) {
    return static_cast<int>(std::count_if(alive.begin(), alive.end(),
                                          [device](const auto& entry) { return entry.second == device; }));
}

int StrictReset::Refused() { return refused; }

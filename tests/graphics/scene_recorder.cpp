#include "graphics/scene_recorder.h"

namespace {

// Slots of IDirect3DDevice9 (published order).
constexpr int BEGIN_SCENE = 41;
constexpr int END_SCENE = 42;
constexpr int CREATE_STATE_BLOCK = 59;
constexpr int END_STATE_BLOCK = 61;
constexpr int DRAW_PRIMITIVE = 81;
constexpr int DRAW_PRIMITIVE_UP = 83;

using BeginEnd = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*);
using CreateBlock = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**);
using EndBlock = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, IDirect3DStateBlock9**);
using Draw = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRIMITIVETYPE, UINT, UINT);
using DrawUp = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRIMITIVETYPE, UINT, const void*, UINT);

SceneRecorder::Counts counts;
bool inScene = false;
// What each rerouted slot held.
BeginEnd realBegin = nullptr;
BeginEnd realEnd = nullptr;
CreateBlock realCreateBlock = nullptr;
EndBlock realEndBlock = nullptr;
Draw realDraw = nullptr;
DrawUp realDrawUp = nullptr;

HRESULT STDMETHODCALLTYPE RecordBegin(IDirect3DDevice9* device) {
    const HRESULT result = realBegin(device);
    if (SUCCEEDED(result)) {
        ++counts.scenesBegun;
        inScene = true;
    } else {
        ++counts.beginsRefused;
    }
    return result;
}

HRESULT STDMETHODCALLTYPE RecordEnd(IDirect3DDevice9* device) {
    const HRESULT result = realEnd(device);
    if (SUCCEEDED(result)) {
        ++counts.scenesEnded;
        inScene = false;
    }
    return result;
}

HRESULT STDMETHODCALLTYPE RecordCreateBlock(IDirect3DDevice9* device, D3DSTATEBLOCKTYPE type,
                                            IDirect3DStateBlock9** block) {
    const HRESULT result = realCreateBlock(device, type, block);
    if (SUCCEEDED(result)) ++counts.stateBlocksMade;
    return result;
}

HRESULT STDMETHODCALLTYPE RecordEndBlock(IDirect3DDevice9* device, IDirect3DStateBlock9** block) {
    const HRESULT result = realEndBlock(device, block);
    if (SUCCEEDED(result)) ++counts.stateBlocksMade;
    return result;
}

HRESULT STDMETHODCALLTYPE RecordDraw(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT start,
                                     UINT count) {
    // Counted before forwarding, so a draw the device refuses is counted too.
    ++(inScene ? counts.drawsInScene : counts.drawsOutsideScene);
    return realDraw(device, type, start, count);
}

HRESULT STDMETHODCALLTYPE RecordDrawUp(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT count,
                                       const void* data, UINT stride) {
    ++(inScene ? counts.drawsInScene : counts.drawsOutsideScene);
    return realDrawUp(device, type, count, data, stride);
}

// Reroutes `slot` to `recorder`, keeping what it held in `real`.
template <typename Method>
std::unique_ptr<MethodPatch> Reroute(IDirect3DDevice9* device, int slot, Method recorder, Method& real) {
    auto patch = std::make_unique<MethodPatch>(device, slot, reinterpret_cast<void*>(recorder));
    real = patch->Original<Method>();
    return patch;
}

} // namespace

SceneRecorder::SceneRecorder(IDirect3DDevice9* device) {
    Clear();
    patches.push_back(Reroute(device, BEGIN_SCENE, &RecordBegin, realBegin));
    patches.push_back(Reroute(device, END_SCENE, &RecordEnd, realEnd));
    patches.push_back(Reroute(device, CREATE_STATE_BLOCK, &RecordCreateBlock, realCreateBlock));
    patches.push_back(Reroute(device, END_STATE_BLOCK, &RecordEndBlock, realEndBlock));
    patches.push_back(Reroute(device, DRAW_PRIMITIVE, &RecordDraw, realDraw));
    patches.push_back(Reroute(device, DRAW_PRIMITIVE_UP, &RecordDrawUp, realDrawUp));
}

// The reference is to the live counts, which later calls and Clear() change.
const SceneRecorder::Counts& SceneRecorder::Seen() { return counts; }

// Inside an open scene this also forgets the scene: draws count as outside until the next
// BeginScene succeeds.
void SceneRecorder::Clear() {
    counts = {};
    inScene = false;
}

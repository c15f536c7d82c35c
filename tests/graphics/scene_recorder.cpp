#include "graphics/scene_recorder.h"

#include <array>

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
std::array<void*, 6> originals{};
constexpr std::array<int, 6> SLOTS{BEGIN_SCENE,     END_SCENE,      CREATE_STATE_BLOCK,
                                   END_STATE_BLOCK, DRAW_PRIMITIVE, DRAW_PRIMITIVE_UP};

template <typename Method>
Method Original(int index) {
    return reinterpret_cast<Method>(originals[index]);
}

HRESULT STDMETHODCALLTYPE RecordBegin(IDirect3DDevice9* device) {
    const HRESULT result = Original<BeginEnd>(0)(device);
    if (SUCCEEDED(result)) {
        ++counts.scenesBegun;
        inScene = true;
    } else {
        ++counts.beginsRefused;
    }
    return result;
}

HRESULT STDMETHODCALLTYPE RecordEnd(IDirect3DDevice9* device) {
    const HRESULT result = Original<BeginEnd>(1)(device);
    if (SUCCEEDED(result)) {
        ++counts.scenesEnded;
        inScene = false;
    }
    return result;
}

HRESULT STDMETHODCALLTYPE RecordCreateBlock(IDirect3DDevice9* device, D3DSTATEBLOCKTYPE type,
                                            IDirect3DStateBlock9** block) {
    const HRESULT result = Original<CreateBlock>(2)(device, type, block);
    if (SUCCEEDED(result)) ++counts.stateBlocksMade;
    return result;
}

HRESULT STDMETHODCALLTYPE RecordEndBlock(IDirect3DDevice9* device, IDirect3DStateBlock9** block) {
    const HRESULT result = Original<EndBlock>(3)(device, block);
    if (SUCCEEDED(result)) ++counts.stateBlocksMade;
    return result;
}

HRESULT STDMETHODCALLTYPE RecordDraw(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT start,
                                     UINT count) {
    ++(inScene ? counts.drawsInScene : counts.drawsOutsideScene);
    return Original<Draw>(4)(device, type, start, count);
}

HRESULT STDMETHODCALLTYPE RecordDrawUp(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT count,
                                       const void* data, UINT stride) {
    ++(inScene ? counts.drawsInScene : counts.drawsOutsideScene);
    return Original<DrawUp>(5)(device, type, count, data, stride);
}

void Patch(void** table, int slot, void* value) {
    DWORD protection = 0;
    VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &protection);
    table[slot] = value;
    VirtualProtect(&table[slot], sizeof(void*), protection, &protection);
}

} // namespace

SceneRecorder::SceneRecorder(IDirect3DDevice9* device) : table(*reinterpret_cast<void***>(device)) {
    Clear();
    const std::array<void*, 6> recorders{
        reinterpret_cast<void*>(&RecordBegin),       reinterpret_cast<void*>(&RecordEnd),
        reinterpret_cast<void*>(&RecordCreateBlock), reinterpret_cast<void*>(&RecordEndBlock),
        reinterpret_cast<void*>(&RecordDraw),        reinterpret_cast<void*>(&RecordDrawUp)};
    for (size_t i = 0; i < SLOTS.size(); ++i) {
        originals[i] = table[SLOTS[i]];
        Patch(table, SLOTS[i], recorders[i]);
    }
}

SceneRecorder::~SceneRecorder() {
    for (size_t i = 0; i < SLOTS.size(); ++i) Patch(table, SLOTS[i], originals[i]);
}

const SceneRecorder::Counts& SceneRecorder::Seen() { return counts; }

void SceneRecorder::Clear() {
    counts = {};
    inScene = false;
}

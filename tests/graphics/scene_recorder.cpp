/*
 * Replaces three entries of a Direct3D 9 device's method table with functions that call the
 * originals and tally what happened. The constructor saves the originals before patching, the
 * replacements forward through those saved pointers, and the destructor writes them back. The
 * counts, the scene flag and the saved pointers are file-level state, so a second recorder on the
 * same table would save the replacements as originals and they would call themselves.
 */
#include "graphics/scene_recorder.h"

namespace {

// Slots of IDirect3DDevice9 (published order).
constexpr int BEGIN_SCENE = 41;
constexpr int END_SCENE = 42;
constexpr int DRAW_PRIMITIVE = 81;

using BeginEnd = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*);
using Draw = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRIMITIVETYPE, UINT, UINT);

SceneRecorder::Counts counts;
bool inScene = false;
BeginEnd realBegin = nullptr;
BeginEnd realEnd = nullptr;
Draw realDraw = nullptr;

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

HRESULT STDMETHODCALLTYPE RecordDraw(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT start,
                                     UINT count) {
    // Counted before forwarding, so a draw the device refuses is counted too.
    ++(inScene ? counts.drawsInScene : counts.drawsOutsideScene);
    return realDraw(device, type, start, count);
}

void Patch(void** table, int slot, void* value) {
    DWORD protection = 0;
    // The table may lie in read-only memory, so the slot is writable just for this one store.
    VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &protection);
    table[slot] = value;
    VirtualProtect(&table[slot], sizeof(void*), protection, &protection);
}

} // namespace

SceneRecorder::SceneRecorder(IDirect3DDevice9* device) : table(*reinterpret_cast<void***>(device)) {
    Clear();
    realBegin = reinterpret_cast<BeginEnd>(table[BEGIN_SCENE]);
    realEnd = reinterpret_cast<BeginEnd>(table[END_SCENE]);
    realDraw = reinterpret_cast<Draw>(table[DRAW_PRIMITIVE]);
    Patch(table, BEGIN_SCENE, reinterpret_cast<void*>(&RecordBegin));
    Patch(table, END_SCENE, reinterpret_cast<void*>(&RecordEnd));
    Patch(table, DRAW_PRIMITIVE, reinterpret_cast<void*>(&RecordDraw));
}

SceneRecorder::~SceneRecorder() {
    Patch(table, BEGIN_SCENE, reinterpret_cast<void*>(realBegin));
    Patch(table, END_SCENE, reinterpret_cast<void*>(realEnd));
    Patch(table, DRAW_PRIMITIVE, reinterpret_cast<void*>(realDraw));
}

// The reference is to the live counts, which later calls and Clear() change.
const SceneRecorder::Counts& SceneRecorder::Seen() { return counts; }

// Inside an open scene this also forgets the scene: draws count as outside until the next
// BeginScene succeeds.
void SceneRecorder::Clear() {
    counts = {};
    inScene = false;
}

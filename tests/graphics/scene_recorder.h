#pragma once

#include "graphics/method_patch.h"

#include <windows.h>

#include <d3d9.h>

#include <memory>
#include <vector>

// Watches a real device's scenes: BeginScene, EndScene, DrawPrimitive, DrawPrimitiveUP,
// CreateStateBlock and EndStateBlock of Wine's d3d9 device class are rerouted through
// recorders (in its method table, for every device of the process) for the recorder's
// lifetime, and still reach the real methods. Counts what the device accepted, the draws made
// inside and outside a scene, and the state blocks made. One at a time.
class SceneRecorder {
  public:
    struct Counts {
        int scenesBegun = 0;   // BeginScene calls that succeeded
        int beginsRefused = 0; // BeginScene calls that failed
        int scenesEnded = 0;   // EndScene calls that succeeded
        int drawsInScene = 0;
        int drawsOutsideScene = 0;
        int stateBlocksMade = 0; // by CreateStateBlock or EndStateBlock
    };

    explicit SceneRecorder(IDirect3DDevice9* device);
    SceneRecorder(const SceneRecorder&) = delete;
    SceneRecorder& operator=(const SceneRecorder&) = delete;

    static const Counts& Seen();
    static void Clear();

  private:
    std::vector<std::unique_ptr<MethodPatch>> patches;
};

#pragma once

#include "graphics/method_patch.h"

#include <windows.h>

#include <d3d9.h>

#include <memory>
#include <vector>

// Resets as strict as the documentation allows: before a Reset, the state blocks made on a
// device must be released, and an implementation may refuse the Reset while one is alive (Wine
// and others reset anyway). While a StrictReset is alive, Reset of every real Direct3D 9 device
// of the process is refused with D3DERR_INVALIDCALL while a state block made on it since
// (CreateStateBlock or EndStateBlock) is alive; resets that find none reach the real method.
// Rerouted in the method tables of the device's and the state block's classes, which a
// throwaway device shows. Made before the devices it watches; one at a time, on one thread.
class StrictReset {
  public:
    StrictReset();
    StrictReset(const StrictReset&) = delete;
    StrictReset& operator=(const StrictReset&) = delete;
    ~StrictReset();

    // Whether the methods could be rerouted (a device could be made to find them).
    bool Watching() const { return !patches.empty(); }
    // The state blocks made on `device` and alive.
    static int Alive(IDirect3DDevice9* device);
    // The resets refused.
    static int Refused();

  private:
    std::vector<std::unique_ptr<MethodPatch>> patches;
};

#pragma once

#include <windows.h>

// Reroutes one slot of a COM object's method table (shared by every object of its class) to
// `replacement` for the patch's lifetime; `Original` is what the slot held, for the
// replacement to call on.
class MethodPatch {
  public:
    MethodPatch(void* object, int slot, void* replacement)
        : entry(*static_cast<void***>(object) + slot), original(*entry) {
        Write(replacement);
    }
    MethodPatch(const MethodPatch&) = delete;
    MethodPatch& operator=(const MethodPatch&) = delete;
    ~MethodPatch() { Write(original); }

    template <typename Method>
    Method Original() const {
        return reinterpret_cast<Method>(original);
    }

  private:
    void Write(void* value) {
        DWORD protection = 0;
        VirtualProtect(entry, sizeof(void*), PAGE_READWRITE, &protection);
        *entry = value;
        VirtualProtect(entry, sizeof(void*), protection, &protection);
    }

    void** entry;
    void* original;
};

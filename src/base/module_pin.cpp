/*
 * Pins the module through an address inside it; the atomic exchange lets one caller through when
 * several threads arrive together.
 */
#include "base/module_pin.h"

#include <windows.h>

#include <atomic>

void PinModule() noexcept {
    static std::atomic<bool> pinned{false};
    if (pinned.exchange(true)) return;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&PinModule), &module);
}

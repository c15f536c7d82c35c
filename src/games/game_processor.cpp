#include "games/game_processor.h"

#include "base/memory_access.h"
#include "base/module_log.h"

#include <windows.h>

#include <cstring>
#include <shared_mutex>

namespace {

using UnalignedDword = uint32_t __attribute__((aligned(1)));
using UnalignedFloat = float __attribute__((aligned(1)));

} // namespace

int32_t LoadHostDword(uint32_t address) {
    return static_cast<int32_t>(*reinterpret_cast<volatile UnalignedDword*>(static_cast<uintptr_t>(address)));
}

void StoreHostDword(uint32_t address, uint32_t value) {
    *reinterpret_cast<volatile UnalignedDword*>(static_cast<uintptr_t>(address)) = value;
}

float LoadHostFloat(uint32_t address) {
    return *reinterpret_cast<volatile UnalignedFloat*>(static_cast<uintptr_t>(address));
}

IGameProcessor::IGameProcessor()
    : imageBaseDelta(
          static_cast<int32_t>(reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr)) - 0x400000)) {}

IGameProcessor::~IGameProcessor() = default;

bool IGameProcessor::UsesUnicodeWindow() { return false; }

void IGameProcessor::StoreStateInSettings(Settings& settings) const {
    settings.PositionsFilePath = positionsFilePath;
    settings.CurrentIndex = currentIndex;
    settings.SkipFE = skipFrontEnd;
}

namespace {

// Stores `value` into the game's memory, made writable for the store. An address the
// process does not hold writable (another program in the game folder that loads the module,
// a build with another layout) is left alone: storing there would end the process.
// Returns 0, or the error of the refused protection change when nothing was stored.
template <typename Value>
DWORD StoreIntoHost(uint32_t address, Value value) {
    auto* target = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
    DWORD oldProtection = 0;
    const bool unprotected = VirtualProtect(target, sizeof value, PAGE_EXECUTE_READWRITE, &oldProtection);
    if (!unprotected) {
        const DWORD error = GetLastError();
        if (!IsAccessible(target, sizeof value, WRITABLE_PROTECTIONS))
            return error == 0 ? ERROR_INVALID_ADDRESS : error;
    }
    std::memcpy(target, &value, sizeof value);
    DWORD unused = 0;
    if (unprotected) VirtualProtect(target, sizeof value, oldProtection, &unused);
    return 0;
}

} // namespace

void IGameProcessor::WriteHostDword(uint32_t address, uint32_t value) {
    if (const DWORD error = StoreIntoHost(address, value)) {
        LogLine(L"Game patch left out: the game's memory at 0x%08lX cannot be set to 0x%08lX: %ls",
                static_cast<unsigned long>(address), static_cast<unsigned long>(value),
                SystemErrorText(error).text);
        return;
    }
    LogLine(L"Game patched: its memory at 0x%08lX set to 0x%08lX", static_cast<unsigned long>(address),
            static_cast<unsigned long>(value));
}

void IGameProcessor::WriteHostByte(uint32_t address, uint8_t value) {
    if (const DWORD error = StoreIntoHost(address, value)) {
        LogLine(L"Game patch left out: the game's code at 0x%08lX cannot be set to the byte 0x%02X: %ls",
                static_cast<unsigned long>(address), value, SystemErrorText(error).text);
        return;
    }
    LogLine(L"Game patched: its code at 0x%08lX set to the byte 0x%02X", static_cast<unsigned long>(address),
            value);
}

void IGameProcessor::WriteRelocatedHostDword(uint32_t address, uint32_t value) const {
    WriteHostDword(static_cast<uint32_t>(imageBaseDelta) + address, value);
}

bool IGameProcessor::IsMenuEnabled() const {
    std::shared_lock lock(stateLock);
    return menuEnabled;
}

// The game's state is asked only while the menu is shown.
bool IGameProcessor::IsTeleportAvailable() {
    return IsMenuEnabled() && GetGameState() == GAME_STATE_FREE_ROAM_OR_RACE;
}

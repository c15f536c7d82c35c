/*
 * Identifies the running build by the entry point in the executable's in-memory PE headers. A
 * match passes silently; a mismatch leaves the decision to the player through a message box, which
 * blocks until answered.
 */
#include "games/game_version_check.h"

#include "base/module_log.h"
#include "games/version_check_text.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

uint32_t GetRunningEntryPoint() {
    const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
    uint32_t headerOffset = 0;
    // The DOS header holds the offset of the PE header at 0x3C.
    std::memcpy(&headerOffset, image + 0x3C, sizeof headerOffset);
    uint32_t entryPoint = 0;
    // 0x28 skips the 4-byte signature, the 20-byte file header and 16 bytes of the optional
    // header.
    std::memcpy(&entryPoint, image + headerOffset + 0x28, sizeof entryPoint);
    // An offset of 0x47E926 gives 0x87E926, the form the edition table uses.
    return entryPoint + 0x400000;
}

bool CheckGameVersion(uint32_t expectedEntryPoint, const std::wstring& supportedVersion) {
    const uint32_t running = GetRunningEntryPoint();
    if (running == expectedEntryPoint) {
        LogLine(L"build check: entry point 0x%lx is the supported build %ls",
                static_cast<unsigned long>(running), supportedVersion.c_str());
        return true;
    }
    const std::wstring message = ComposeVersionCheckMessage(running, supportedVersion);
    LogLine(L"build check: entry point 0x%lx is not the supported build %ls (0x%lx); asking the player",
            static_cast<unsigned long>(running), supportedVersion.c_str(),
            static_cast<unsigned long>(expectedEntryPoint));
    switch (MessageBoxW(nullptr, message.c_str(), VERSION_CHECK_CAPTION, MB_YESNOCANCEL)) {
    case IDCANCEL:
        LogLine(L"build check: the player answered Cancel; the game ends");
        StopModuleLog();
        // During attach moduleAttached is still false, so the detach that follows saves no
        // settings.
        std::exit(-1);
    case IDYES:
        LogLine(L"build check: the player answered Yes; going on with this edition");
        return true;
    // A message box that could not be shown returns 0 and also ends here.
    default:
        LogLine(L"build check: the player answered No; only file redirection and the proxies run");
        return false;
    }
}

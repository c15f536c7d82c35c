/*
 * Decides whether the running game is treated as the supported build. The entry point is read from
 * the loaded image's own headers and compared with the expected one; a match returns true without
 * asking. Otherwise the player's answer in a message box becomes the result or ends the process.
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
    // The PE header's offset is stored at 0x3C; the entry-point field lies 0x28 into that header
    // (4 bytes of signature, 20 of file header, 16 of optional header).
    std::memcpy(&headerOffset, image + 0x3C, sizeof headerOffset);
    uint32_t entryPoint = 0;
    std::memcpy(&entryPoint, image + headerOffset + 0x28, sizeof entryPoint);
    // An entry offset of 0x1000 gives 0x401000 wherever the image was loaded.
    return entryPoint + 0x400000;
}

bool CheckGameVersion(uint32_t expectedEntryPoint, const std::wstring& supportedVersion) {
    const uint32_t running = GetRunningEntryPoint();
    if (running == expectedEntryPoint) {
        LogLine(L"Build check: the game is the supported build %ls (entry point 0x%lx)",
                supportedVersion.c_str(), static_cast<unsigned long>(running));
        return true;
    }
    const std::wstring message = ComposeVersionCheckMessage(running, supportedVersion);
    LogLine(L"Build check: the game is not the supported build %ls (its entry point is 0x%lx, the supported "
            L"build's 0x%lx), so the player is asked whether to go on",
            supportedVersion.c_str(), static_cast<unsigned long>(running),
            static_cast<unsigned long>(expectedEntryPoint));
    // With a Cancel button present, Esc or closing the box also returns IDCANCEL and so ends the
    // game.
    switch (MessageBoxW(nullptr, message.c_str(), VERSION_CHECK_CAPTION, MB_YESNOCANCEL)) {
    case IDCANCEL:
        LogLine(L"Build check: the player answered Cancel, so the game ends");
        StopModuleLog();
        std::exit(-1);
    case IDYES:
        LogLine(L"Build check: the player answered Yes, so menu and teleport run as for the supported build");
        return true;
    default:
        LogLine(L"Build check: the player answered No, so only file redirection runs (no menu, no teleport)");
        return false;
    }
}

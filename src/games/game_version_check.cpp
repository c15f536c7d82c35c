#include "games/game_version_check.h"

#include "games/version_check_text.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

uint32_t GetRunningEntryPoint() {
    const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
    uint32_t headerOffset = 0;
    std::memcpy(&headerOffset, image + 0x3C, sizeof headerOffset);
    uint32_t entryPoint = 0;
    std::memcpy(&entryPoint, image + headerOffset + 0x28, sizeof entryPoint);
    return entryPoint + 0x400000;
}

bool CheckGameVersion(uint32_t expectedEntryPoint, const std::wstring& supportedVersion) {
    const uint32_t running = GetRunningEntryPoint();
    if (running == expectedEntryPoint) return true;
    const std::wstring message = ComposeVersionCheckMessage(running, supportedVersion);
    switch (MessageBoxW(nullptr, message.c_str(), VERSION_CHECK_CAPTION, MB_YESNOCANCEL)) {
    case IDCANCEL:
        std::exit(-1);
    case IDYES:
        return true;
    default:
        return false;
    }
}

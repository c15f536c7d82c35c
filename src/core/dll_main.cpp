// The module's entry point: everything starts at process attach and ends at process detach.

#include "base/game_directory.h"
#include "base/no_throw.h"
#include "config/settings.h"
#include "games/game_adapter_factory.h"
#include "games/module_state.h"
#include "graphics/direct3d9_hook.h"
#include "graphics/overlay_painter.h"
#include "hooking/hook_engine.h"
#include "input/direct_input8_hook.h"
#include "menu/menu_renderer.h"
#include "redirect/build_redirect_table.h"
#include "redirect/create_file_hook.h"

#include <windows.h>

#include <clocale>

namespace {

// The device proxy draws the menu of the active adapter into every presented frame.
void PaintMenu(OverlayFont* menuFont, OverlayFont* noticeFont, HWND focusWindow) {
    RenderMenu(activeGameProcessor.get(), menuFont, noticeFont, focusWindow);
}

// One transaction installs every replacement. No result is examined here: a hook whose
// failure matters reports it itself.
void AttachHooks() {
    BeginHookTransaction();
    EnlistThread(GetCurrentThread());
    AttachCreateFileHook();
    RunWithoutThrowing([] { AttachDirect3D9Hook(activeSettings.get()); });
    AttachDirectInput8Hook();
    CommitHookTransaction();
}

// Removes the replacements in one transaction, in the order they were attached.
void DetachHooks() {
    BeginHookTransaction();
    EnlistThread(GetCurrentThread());
    DetachCreateFileHook();
    DetachDirect3D9Hook();
    DetachDirectInput8Hook();
    CommitHookTransaction();
}

void AttachModule(HMODULE module) {
    DisableThreadLibraryCalls(module);
    RunWithoutThrowing([] { activeSettings = std::make_unique<Settings>(); });
    // The INI reader's whitespace test runs under the runtime's locale.
    setlocale(LC_ALL, "English");
    RunWithoutThrowing([] {
        if (activeSettings) activeSettings->Load(GetGameDirectory() / L"MODS" / L"Vantor.ini");
    });
    // May ask about an unsupported build and end the process on Cancel.
    RunWithoutThrowing([] {
        if (activeSettings) activeGameProcessor = CreateGameAdapter(*activeSettings);
    });
    FreeConsole();
    // The table is complete before the file-open hook exists, and read-only from then on.
    RunWithoutThrowing([] {
        if (activeSettings) BuildRedirectTable(*activeSettings);
    });
    SetOverlayPainter(&PaintMenu);
    AttachHooks();
    moduleAttached = true;
}

BOOL DetachModule() {
    if (!moduleAttached) return FALSE;
    FreeConsole();
    DetachHooks();
    RunWithoutThrowing([] {
        if (activeGameProcessor && activeSettings) activeGameProcessor->StoreStateInSettings(*activeSettings);
    });
    RunWithoutThrowing([] {
        if (activeSettings) activeSettings->Save();
    });
    return TRUE;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        AttachModule(module);
        return TRUE;
    case DLL_PROCESS_DETACH:
        return DetachModule();
    default:
        return TRUE;
    }
}

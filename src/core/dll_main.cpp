// The module's entry point: everything starts at process attach and ends at process detach.

#include "base/file_replace.h"
#include "base/game_directory.h"
#include "base/module_log.h"
#include "base/module_version.h"
#include "base/no_throw.h"
#include "base/process_exit.h"
#include "config/settings.h"
#include "games/game_adapter_factory.h"
#include "games/game_version_check.h"
#include "games/module_state.h"
#include "graphics/direct3d9_hook.h"
#include "graphics/overlay_painter.h"
#include "hooking/hook_engine.h"
#include "input/direct_input8_hook.h"
#include "menu/menu_renderer.h"
#include "redirect/build_redirect_table.h"
#include "redirect/create_file_hook.h"
#include "redirect/open_trace.h"

#include <windows.h>

#include <clocale>

namespace {

// The version as wide text, for the log and the trace's first line.
std::wstring ModuleVersionText() {
    const std::string_view version = ModuleVersion();
    return std::wstring(version.begin(), version.end());
}

std::wstring ModuleFileName(HMODULE module) {
    std::wstring name(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

std::wstring CurrentFolder() {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

void LogStart(HMODULE module) {
    if (!ModuleLogActive()) return;
    const std::string_view built = ModuleBuildDate();
    LogLine(L"Vantor %ls (built %ls) started from %ls", ModuleVersionText().c_str(),
            std::wstring(built.begin(), built.end()).c_str(), ModuleFileName(module).c_str());
    LogLine(L"Game executable %ls, whose entry point 0x%lx tells its build", ModuleFileName(nullptr).c_str(),
            static_cast<unsigned long>(GetRunningEntryPoint()));
    LogLine(L"The game's current folder is %ls: relative paths start there", CurrentFolder().c_str());
}

BOOL CALLBACK FindOwnWindow(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

// The menu is drawn by the proxy of a device the game makes after the module is attached. A
// loader that loads plugins late may load the module after the game made its device, which
// then never shows the menu. A device needs a window, and a start from the game's own loading
// comes before any window of the game: Direct3D 9 loaded and a window of the game already
// there tell of a late start. Only said in the log; the module goes on as always (a device
// made from now on is proxied).
void LogLateStart() {
    if (!ModuleLogActive() || GetModuleHandleW(L"d3d9.dll") == nullptr) return;
    bool windowThere = false;
    EnumWindows(FindOwnWindow, reinterpret_cast<LPARAM>(&windowThere));
    if (!windowThere) return;
    LogLine(L"Loaded late: the game's window and Direct3D 9 were there before Vantor, so a Direct3D "
            L"device the game made before cannot show the menu (the loader loads plugins after the game "
            L"started)");
}

// The device proxy draws the menu of the active adapter into every presented frame.
void PaintMenu(OverlayCanvas& canvas) { RenderMenu(activeGameProcessor.get(), canvas); }

// `works`: what the hook does for the player; `lost`: what is missing without it.
void LogHookResult(const wchar_t* function, LONG request, LONG commit, const wchar_t* works,
                   const wchar_t* lost) {
    if (request == NO_ERROR && commit == NO_ERROR) {
        LogLine(L"Hooked %ls: %ls", function, works);
    } else {
        const LONG code = request != NO_ERROR ? request : commit;
        LogLine(L"%ls could not be hooked (code %ld: %ls), so %ls", function, code,
                SystemErrorText(code).text, lost);
    }
}

// One transaction installs every replacement. No result changes the course of the start: a
// hook whose failure matters reports it itself; each is named in the log.
void AttachHooks() {
    BeginHookTransaction();
    EnlistThread(GetCurrentThread());
    const LONG createFile = AttachCreateFileHook();
    Direct3D9HookResults direct3D{ERROR_INVALID_FUNCTION, ERROR_INVALID_FUNCTION};
    RunWithoutThrowing([&] { direct3D = AttachDirect3D9Hook(activeSettings.get()); });
    AttachDirectInput8Hook();
    const LONG commit = CommitHookTransaction();
    LogHookResult(L"CreateFileW", createFile, commit, L"the game's file opens pass through the redirect list",
                  L"no file is redirected");
    LogHookResult(L"Direct3DCreate9", direct3D.create9, commit, L"the menu can be drawn over the game",
                  L"no menu is drawn");
    if (direct3D.create9Ex == ERROR_PROC_NOT_FOUND) {
        LogLine(L"This d3d9.dll has no Direct3DCreate9Ex (it is older than Windows Vista's), so only "
                L"Direct3DCreate9 is hooked");
    } else {
        LogHookResult(L"Direct3DCreate9Ex", direct3D.create9Ex, commit,
                      L"the menu can be drawn over a game that uses Direct3D 9Ex",
                      L"no menu is drawn over a game that uses Direct3D 9Ex");
    }
    LogHookResult(L"DirectInput8Create", NO_ERROR, commit,
                  L"the game's keyboard and mouse can be kept from it while the menu shows",
                  L"the game also sees the keys that drive the menu");
}

// Removes the replacements in one transaction, in the order they were attached.
void DetachHooks() {
    BeginHookTransaction();
    EnlistThread(GetCurrentThread());
    const LONG createFile = DetachCreateFileHook();
    const LONG direct3D = DetachDirect3D9Hook();
    DetachDirectInput8Hook();
    const LONG commit = CommitHookTransaction();
    if (commit == NO_ERROR && createFile == NO_ERROR && direct3D == NO_ERROR) {
        LogLine(L"At exit: the hooks are removed");
    } else {
        const LONG code = commit != NO_ERROR ? commit : createFile != NO_ERROR ? createFile : direct3D;
        LogLine(L"At exit: the hooks could not all be removed, code %ld: %ls (CreateFileW %ld, "
                L"Direct3DCreate9 %ld, their removal %ld)",
                code, SystemErrorText(code).text, createFile, direct3D, commit);
    }
}

void StartTrace(const std::filesystem::path& modsFolder) {
    if (!activeSettings || !activeSettings->TraceFileOpens) return;
    const std::filesystem::path trace = modsFolder / L"Vantor-opens.log";
    if (StartOpenTrace(modsFolder, ModuleVersionText())) {
        LogLine(L"File-open trace on (TraceFileOpens = 1): every file the game opens is listed in %ls",
                trace.c_str());
    } else {
        const DWORD error = GetLastError();
        LogLine(L"No file-open trace, though TraceFileOpens = 1: %ls cannot be written: %ls", trace.c_str(),
                SystemErrorText(error).text);
    }
}

void AttachModule(HMODULE module) {
    DisableThreadLibraryCalls(module);
    WatchForProcessExit();
    RunWithoutThrowing([] { activeSettings = std::make_unique<Settings>(); });
    // The INI reader's whitespace test runs under the runtime's locale.
    setlocale(LC_ALL, "English");
    std::filesystem::path modsFolder;
    RunWithoutThrowing([&] { modsFolder = GetGameDirectory() / L"MODS"; });
    // Opened before any hook exists: the log's own file is never looked up or traced.
    StartModuleLog(modsFolder);
    RunWithoutThrowing([&] { LogStart(module); });
    RunWithoutThrowing([] { LogLateStart(); });
    RunWithoutThrowing([&] {
        if (!activeSettings) return;
        const std::filesystem::path ini = modsFolder / L"Vantor.ini";
        std::error_code error;
        LogLine(std::filesystem::exists(ini, error) ? L"Settings read from %ls"
                                                    : L"No settings file %ls: every setting has its default",
                ini.c_str());
        activeSettings->Load(ini);
        // Saves a crash cut short leave their temporary files beside the file they save.
        RemoveInterruptedSaves(activeSettings->iniPath);
        RemoveInterruptedSaves(activeSettings->PositionsFilePath);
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
    RunWithoutThrowing([&] { StartTrace(modsFolder); });
    AttachHooks();
    moduleAttached = true;
}

// An unload (FreeLibrary) takes the whole detach. At process exit Windows has ended every other
// thread first, wherever it was, perhaps holding a lock of the module's or the system's: the
// detach then waits for no lock (a line of the log may be dropped), leaves the console and the
// files' handles to the system, and still saves the settings.
BOOL DetachModule(bool processExiting) {
    if (!moduleAttached) return FALSE;
    if (processExiting) {
        MarkProcessExiting();
    } else {
        FreeConsole();
    }
    DetachHooks();
    StopOpenTrace();
    RunWithoutThrowing([] {
        if (activeGameProcessor && activeSettings) activeGameProcessor->StoreStateInSettings(*activeSettings);
    });
    RunWithoutThrowing([] {
        if (activeSettings) activeSettings->Save();
    });
    LogLine(L"Vantor stopped");
    StopModuleLog();
    return TRUE;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        AttachModule(module);
        return TRUE;
    case DLL_PROCESS_DETACH:
        // Not null at process exit, null for FreeLibrary.
        return DetachModule(reserved != nullptr);
    default:
        return TRUE;
    }
}

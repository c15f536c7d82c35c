/*
 * Runs a copy of the host program as a child process, from start to exit code, with a time limit.
 */
#include "games/game_host_process.h"

#include "base/win_handle.h"
#include "games/message_box_watcher.h"
#include "support/temp_folder.h"

#include <windows.h>

std::filesystem::path ModulePath() { return FromHostPath(VANTOR_MODULE_PATH); }

long RunGameHost(const std::filesystem::path& gameFolder, const std::wstring& arguments,
                 MessageBoxWatcher* watcher) {
    const std::filesystem::path executable = gameFolder / L"game.exe";
    // FALSE lets the copy replace a game.exe already in the folder.
    if (!CopyFileW(FromHostPath(GAMES_HOST_PATH).c_str(), executable.c_str(), FALSE)) return -2;

    std::wstring commandLine = L"\"" + executable.wstring() + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, gameFolder.c_str(), &startup, &process)) {
        return -2;
    }
    // The process is still suspended here, so the watcher knows its id before any box can appear.
    if (watcher) watcher->WatchProcess(process.dwProcessId);
    ResumeThread(process.hThread);
    FileHandle processHandle(process.hProcess);
    FileHandle threadHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess only starts the ending; until it is complete, the running game.exe
        // cannot be deleted from its folder.
        WaitForSingleObject(process.hProcess, 5000);
        return -2;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    return static_cast<long>(exitCode);
}

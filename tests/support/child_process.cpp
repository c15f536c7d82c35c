#include "support/child_process.h"

#include "base/win_handle.h"

#include <thread>

ChildRun RunChild(std::wstring commandLine, const std::filesystem::path& folder, DWORD creationFlags,
                  DWORD timeoutMilliseconds) {
    ChildRun run;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 1 << 16)) {
        run.output = "no pipe: " + std::to_string(GetLastError());
        return run;
    }
    FileHandle reader(readEnd), writer(writeEnd);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, creationFlags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        run.output = "cannot start the program: " + std::to_string(GetLastError());
        return run;
    }
    run.started = true;
    FileHandle processHandle(process.hProcess), threadHandle(process.hThread);
    writer.reset();

    std::thread reading([&] {
        char chunk[4096];
        DWORD read = 0;
        while (ReadFile(readEnd, chunk, sizeof chunk, &read, nullptr) && read > 0)
            run.output.append(chunk, read);
    });
    run.ended = WaitForSingleObject(process.hProcess, timeoutMilliseconds) == WAIT_OBJECT_0;
    if (!run.ended) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    reading.join();
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    return run;
}

#include "support/child_process.h"

#include "base/win_handle.h"

#include <atomic>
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

    // The reader stops once the child has ended and its output is drained, not at the pipe's
    // end: a process the child started (Wine starts its desktop process on the first window)
    // can inherit the write end and keep the pipe open for as long as it runs.
    std::atomic<bool> childEnded{false};
    std::thread reading([&] {
        char chunk[4096];
        for (;;) {
            const bool last = childEnded.load();
            DWORD available = 0;
            if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;
            if (available == 0) {
                if (last) break;
                Sleep(10);
                continue;
            }
            DWORD read = 0;
            if (!ReadFile(readEnd, chunk, sizeof chunk, &read, nullptr) || read == 0) break;
            run.output.append(chunk, read);
        }
    });
    run.ended = WaitForSingleObject(process.hProcess, timeoutMilliseconds) == WAIT_OBJECT_0;
    if (!run.ended) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    childEnded = true;
    reading.join();
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    return run;
}

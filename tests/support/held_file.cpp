/*
 * Starts a helper process that opens a file and keeps it open until this object is destroyed. Two
 * pipes link them: the helper's output brings back one line of answer, and closing its input tells
 * it to end. The constructor returns only after that line or the end of the output, so a test can
 * rely on the answer at once.
 */
#include "support/held_file.h"

#include "support/temp_folder.h"

#include <windows.h>

FileHeldElsewhere::FileHeldElsewhere(const std::filesystem::path& file, const std::wstring& sharing) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inputRead = nullptr, inputWrite = nullptr, outputRead = nullptr, outputWrite = nullptr;
    CreatePipe(&inputRead, &inputWrite, &inherit, 0);
    CreatePipe(&outputRead, &outputWrite, &inherit, 0);
    // Our two ends must not be inherited: a copy of the write end inside the helper would keep its
    // input open after we close ours, and the destructor would wait forever.
    SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine =
        L"\"" + FromHostPath(FILE_HOLDER_EXE).wstring() + L"\" \"" + file.wstring() + L"\" " + sharing;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = outputWrite;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(inputRead);
    // With our copy of the write end closed, the read loop below ends if the helper exits without
    // a full line.
    CloseHandle(outputWrite);
    input_ = inputWrite;
    if (!started) {
        answer_ = "not started: " + std::to_string(GetLastError());
        CloseHandle(outputRead);
        return;
    }
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    // Its first line says whether it holds the file; the process waits for us from then on.
    char c = 0;
    DWORD read = 0;
    while (ReadFile(outputRead, &c, 1, &read, nullptr) && read == 1 && c != '\n') {
        if (c != '\r') answer_ += c;
    }
    CloseHandle(outputRead);
}

FileHeldElsewhere::~FileHeldElsewhere() {
    // The input is closed before the wait, since its end is what lets the helper finish. After the
    // wait the file is free again.
    if (input_) CloseHandle(input_);
    if (process_) {
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
    }
}

#pragma once

#include <windows.h>

#include <string>

// The desktop that this test process runs its stand-in sessions on: a desktop of its own, so
// that what a session sends through the system input queue (its "hwkey" and "hwmouse" keys
// and mouse moves) reaches that session alone and no other test's programs, whatever runs
// beside it, and its message boxes are seen only there. A hidden window of ours stays on it,
// so the desktop and the system process that serves its windows live from one session to the
// next.
class SessionDesktop {
  public:
    static SessionDesktop& Get();

    // CreateProcessW on this desktop, for every thread of the new process: the call is made
    // from a thread on the desktop, whose desktop the new process takes for its threads.
    bool StartProcess(std::wstring& commandLine, const wchar_t* folder, STARTUPINFOW startup,
                      PROCESS_INFORMATION& process);

    const std::wstring& Name() const { return name_; }

  private:
    SessionDesktop();
    void KeepAlive();

    std::wstring name_;
    HDESK desktop_ = nullptr;
    HANDLE ready_ = nullptr; // set once the keeper's window is there
};

/*
 * Blocks the calling thread until the user closes the message box.
 */
#include "base/startup_error.h"

#include <windows.h>

int ReportStartupError(const std::wstring& text) {
    return MessageBoxW(nullptr, text.c_str(), MODULE_CAPTION, MB_ICONERROR);
}

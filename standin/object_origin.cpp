/*
 * Reads the method table pointer at the start of a COM object, asks Windows which loaded module
 * contains that address and returns its file name without the folder.
 */
#include "object_origin.h"

#include "event_output.h"

#include <windows.h>

std::string ObjectOrigin(const void* object) {
    if (!object) return {};
    const void* methods = *static_cast<const void* const*>(object);
    HMODULE module = nullptr;
    // The module's reference count stays unchanged, so there is nothing to free.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(methods), &module))
        return {};
    wchar_t path[MAX_PATH] = {};
    if (!GetModuleFileNameW(module, path, MAX_PATH)) return {};
    std::wstring name = path;
    const std::size_t slash = name.find_last_of(L"\\/");
    return Utf8FromWide(slash == std::wstring::npos ? name : name.substr(slash + 1));
}

#include "redirect/create_file_hook.h"

#include "hooking/hook_engine.h"
#include "redirect/redirect_table.h"
#include "redirect/upper_path.h"

#include <string_view>
#include <vector>

CreateFileWFunction realCreateFileW = &CreateFileW;

namespace {

// The name actually handed to the real CreateFileW, with the storage it needs. Paths up to
// MAX_PATH (nearly every open) stay on the stack, so a typical open allocates nothing.
class OpenTarget {
  public:
    // The name to open for `name`. Never throws: on any failure it is `name` itself.
    const wchar_t* Resolve(const wchar_t* name) noexcept {
        if (name == nullptr) return name;
        try {
            return ResolveOrThrow(name);
        } catch (...) {
            return name;
        }
    }

  private:
    const wchar_t* ResolveOrThrow(const wchar_t* name) {
        std::wstring_view absolute;
        if (*name != L'\0') {
            absolute = MakeAbsolute(name);
            if (absolute.empty()) return name;
        }
        wchar_t* upper = absolute.size() < MAX_PATH ? upperBuffer_ : Grow(largeUpper_, absolute.size() + 1);
        ToUpperPathInto(absolute, upper);
        upper[absolute.size()] = L'\0';
        if (const wchar_t* replacement = FindRedirect(std::wstring_view(upper, absolute.size())))
            return replacement;
        return upper;
    }

    // The system's absolute form of `name`, or empty when it cannot be computed.
    std::wstring_view MakeAbsolute(const wchar_t* name) {
        DWORD length = GetFullPathNameW(name, MAX_PATH, absoluteBuffer_, nullptr);
        if (length < MAX_PATH) return {absoluteBuffer_, length};
        // The reported length includes the terminator when the buffer was too small; the
        // current folder may change in between, so ask again until the text fits.
        DWORD capacity = length;
        while (true) {
            wchar_t* buffer = Grow(largeAbsolute_, capacity);
            length = GetFullPathNameW(name, capacity, buffer, nullptr);
            if (length < capacity) return {buffer, length};
            capacity = length;
        }
    }

    static wchar_t* Grow(std::vector<wchar_t>& buffer, size_t size) {
        buffer.resize(size);
        return buffer.data();
    }

    wchar_t absoluteBuffer_[MAX_PATH];
    wchar_t upperBuffer_[MAX_PATH];
    std::vector<wchar_t> largeAbsolute_;
    std::vector<wchar_t> largeUpper_;
};

} // namespace

HANDLE WINAPI HookedCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile) {
    // The caller sees the last error the real function leaves, not one of the lookup's.
    const DWORD callerError = GetLastError();
    OpenTarget target;
    const wchar_t* path = target.Resolve(name);
    SetLastError(callerError);
    return realCreateFileW(path, access, share, security, disposition, flags, templateFile);
}

LONG AttachCreateFileHook() {
    return AttachHook(reinterpret_cast<void**>(&realCreateFileW),
                      reinterpret_cast<void*>(&HookedCreateFileW));
}

LONG DetachCreateFileHook() {
    return DetachHook(reinterpret_cast<void**>(&realCreateFileW),
                      reinterpret_cast<void*>(&HookedCreateFileW));
}

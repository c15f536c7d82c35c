#include "redirect/create_file_hook.h"

#include "hooking/hook_engine.h"
#include "redirect/open_trace.h"
#include "redirect/redirect_table.h"
#include "redirect/upper_path.h"

#include <string_view>
#include <vector>

CreateFileWFunction realCreateFileW = &CreateFileW;

namespace {

// The lookup key of a name: its absolute form as the system computes it, in upper case. Paths
// up to MAX_PATH (nearly every open) stay on the stack, so a typical open allocates nothing.
class LookupKey {
  public:
    // Makes the key of `name`; false (and an empty key) when none can be made. Never throws.
    bool Make(const wchar_t* name) noexcept {
        if (name == nullptr) return false;
        try {
            return MakeOrThrow(name);
        } catch (...) {
            key_ = {};
            return false;
        }
    }

    std::wstring_view View() const { return key_; }

  private:
    bool MakeOrThrow(const wchar_t* name) {
        if (*name == L'\0') return true; // an empty name is looked up as it is
        const std::wstring_view absolute = MakeAbsolute(name);
        if (absolute.empty()) return false;
        wchar_t* upper = absolute.size() < MAX_PATH ? upperBuffer_ : Grow(largeUpper_, absolute.size() + 1);
        ToUpperPathInto(absolute, upper);
        key_ = std::wstring_view(upper, absolute.size());
        return true;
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

    std::wstring_view key_;
    wchar_t absoluteBuffer_[MAX_PATH];
    wchar_t upperBuffer_[MAX_PATH];
    std::vector<wchar_t> largeAbsolute_;
    std::vector<wchar_t> largeUpper_;
};

} // namespace

HANDLE WINAPI HookedCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile) {
    // Every game thread pays for this call: with no list and no trace there is nothing to do.
    const bool tracing = OpenTraceActive();
    if (!tracing && redirectTable.Size() == 0)
        return realCreateFileW(name, access, share, security, disposition, flags, templateFile);

    // The caller sees the last error the real function leaves, not one of the lookup's.
    const DWORD callerError = GetLastError();
    LookupKey key;
    const std::wstring* replacement = key.Make(name) ? FindRedirect(key.View()) : nullptr;
    // The key serves the lookup only: a name without an entry is opened as the game gave it,
    // so the files it creates keep their names and case.
    SetLastError(callerError);
    const HANDLE result = realCreateFileW(replacement ? replacement->c_str() : name, access, share, security,
                                          disposition, flags, templateFile);
    if (tracing) {
        const DWORD error = GetLastError();
        TraceOpen(name, key.View(), replacement, access, disposition, result, error);
        SetLastError(error);
    }
    return result;
}

LONG AttachCreateFileHook() {
    return AttachHook(reinterpret_cast<void**>(&realCreateFileW),
                      reinterpret_cast<void*>(&HookedCreateFileW));
}

LONG DetachCreateFileHook() {
    return DetachHook(reinterpret_cast<void**>(&realCreateFileW),
                      reinterpret_cast<void*>(&HookedCreateFileW));
}

#include "redirect/create_file_hook.h"

#include "base/per_thread.h"
#include "hooking/hook_engine.h"
#include "redirect/open_trace.h"
#include "redirect/path_order.h"
#include "redirect/published_redirect_table.h"
#include "redirect/redirect_list_follower.h"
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
        wchar_t* upper = absolute.size() < MAX_PATH ? upperBuffer_ : Grow(Long().upper, absolute.size() + 1);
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
            wchar_t* buffer = Grow(Long().absolute, capacity);
            length = GetFullPathNameW(name, capacity, buffer, nullptr);
            if (length < capacity) return {buffer, length};
            capacity = length;
        }
    }

    static wchar_t* Grow(std::vector<wchar_t>& buffer, size_t size) {
        buffer.resize(size);
        return buffer.data();
    }

    // Paths longer than MAX_PATH: the thread's own buffers from open to open, so that once it has
    // them such an open allocates nothing either (this key's own when none can be had).
    struct LongPathBuffers {
        std::vector<wchar_t> absolute;
        std::vector<wchar_t> upper;
    };
    LongPathBuffers& Long() {
        static PerThread<LongPathBuffers> threadBuffers;
        LongPathBuffers* kept = threadBuffers.Get();
        return kept ? *kept : own_;
    }

    std::wstring_view key_;
    wchar_t absoluteBuffer_[MAX_PATH];
    wchar_t upperBuffer_[MAX_PATH];
    LongPathBuffers own_;
};

bool EqualsAsciiIgnoringCase(std::wstring_view text, std::wstring_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i] >= L'a' && text[i] <= L'z' ? static_cast<wchar_t>(text[i] - 32) : text[i];
        if (c != upper[i]) return false;
    }
    return true;
}

// A DOS device name ("NUL", "com1.txt"): the system's absolute form is the device, not a
// file in the folder.
bool IsDeviceName(std::wstring_view fileName) {
    const std::wstring_view base = fileName.substr(0, fileName.find_first_of(L". "));
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (EqualsAsciiIgnoringCase(base, device)) return true;
    }
    return base.size() == 4 && (EqualsAsciiIgnoringCase(base.substr(0, 3), L"COM") ||
                                EqualsAsciiIgnoringCase(base.substr(0, 3), L"LPT"));
}

// The last part of the system's absolute form of `name`, upper case, as a lookup key would
// end: known without that form when it is the name's own last part. It is not when the
// system changes or drops it (".", "..", trailing dots and spaces, device names, a name
// ending in a separator); then false.
bool KnownFileName(const wchar_t* name, wchar_t (&buffer)[MAX_PATH], std::wstring_view& upper) {
    const std::wstring_view fileName = PathFileName(name);
    if (fileName.empty() || fileName.size() >= MAX_PATH || fileName == L"." || fileName == L"..")
        return false;
    if (fileName.back() == L'.' || fileName.back() == L' ' || IsDeviceName(fileName)) return false;
    ToUpperPathInto(fileName, buffer);
    upper = std::wstring_view(buffer, fileName.size());
    return true;
}

} // namespace

HANDLE WINAPI HookedCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile) {
    // Every game thread pays for this call: with no list and no trace there is nothing to do,
    // and a file whose name no key ends in needs no absolute path.
    // The caller sees the last error the real function leaves, not one of the lookup's.
    const DWORD callerError = GetLastError();
    // Readers count themselves exactly when the list is followed (and its table may be replaced).
    const bool followed = publishedRedirectTable.ReadersCounted();
    if (followed) CheckRedirectListWhenDue();
    // The table stays this open's until the real function has returned: it holds the replacement.
    const PublishedRedirectTable::Reader table =
        followed ? PublishedRedirectTable::Reader(publishedRedirectTable, GetCurrentThreadId())
                 : PublishedRedirectTable::Reader(publishedRedirectTable);
    const bool tracing = OpenTraceActive();
    if (!tracing) {
        wchar_t buffer[MAX_PATH];
        std::wstring_view fileName;
        if (table->Size() == 0 ||
            (name != nullptr && KnownFileName(name, buffer, fileName) && !table->MayHoldFileName(fileName))) {
            SetLastError(callerError);
            return realCreateFileW(name, access, share, security, disposition, flags, templateFile);
        }
    }

    LookupKey key;
    const wchar_t* replacement = key.Make(name) ? table->Find(key.View()) : nullptr;
    // The key serves the lookup only: a name without an entry is opened as the game gave it,
    // so the files it creates keep their names and case.
    SetLastError(callerError);
    const HANDLE result = realCreateFileW(replacement ? replacement : name, access, share, security,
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

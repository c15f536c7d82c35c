#include "redirect/redirect_list_follower.h"

#include "base/module_log.h"
#include "base/no_throw.h"
#include "redirect/published_redirect_table.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace {

// What one look leaves for the next. Only the open that holds `looking` touches it.
struct Follower {
    std::filesystem::path path;
    // The file the table in use was read from.
    RedirectListStamp loaded;
    // A change seen that had not settled yet, and when it was first seen (tick count).
    std::optional<RedirectListStamp> unsettled;
    DWORD unsettledSince = 0;
    // A state that lasts over many looks (and perhaps over more changes of a list being
    // written) is logged when it is first met; a list read or found unchanged ends it.
    enum class Said { NOTHING, HELD, UNREADABLE, NOT_LOOKED_AT };
    Said said = Said::NOTHING;
    DWORD saidError = 0;
};

Follower follower;
std::atomic<DWORD> nextLook{0};
std::atomic<bool> looking{false};

bool FirstTime(Follower::Said what, DWORD error) {
    if (follower.said == what && follower.saidError == error) return false;
    follower.said = what;
    follower.saidError = error;
    return true;
}

uint64_t SystemTimeNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

// Not written to for the settle time; or, for a time ahead of this clock (another machine's, on
// a network drive), seen unchanged for it.
bool Settled(const RedirectListStamp& seen, DWORD now) {
    constexpr uint64_t SETTLE_IN_FILETIME = uint64_t{REDIRECT_LIST_SETTLE_MS} * 10000;
    if (seen.lastWrite + SETTLE_IN_FILETIME <= SystemTimeNow()) return true;
    if (follower.unsettled == seen) return now - follower.unsettledSince >= REDIRECT_LIST_SETTLE_MS;
    follower.unsettled = seen;
    follower.unsettledSince = now;
    return false;
}

void Use(const RedirectListStamp& seen, std::unique_ptr<RedirectTable>& table) {
    if (!publishedRedirectTable.Replace(table)) return;
    follower.loaded = seen;
    follower.unsettled.reset();
    follower.said = Follower::Said::NOTHING;
}

void Look(DWORD now) {
    const std::filesystem::path& path = follower.path;
    // Two tables at most: a new one only once the one it would replace is the only one left.
    if (!publishedRedirectTable.FreeReplaced()) return;
    RedirectListStamp seen;
    DWORD error = 0;
    if (!LookAtRedirectList(path, seen, error)) {
        if (FirstTime(Follower::Said::NOT_LOOKED_AT, error))
            LogLine(L"Redirect list %ls cannot be looked at for a change, so the table in use stays as it "
                    L"was: %ls",
                    path.c_str(), SystemErrorText(error).text);
        return;
    }
    if (seen == follower.loaded) {
        follower.unsettled.reset();
        follower.said = Follower::Said::NOTHING;
        return;
    }
    const RedirectTable& before = publishedRedirectTable.Current();
    if (!seen.exists) {
        const size_t removed = before.Size();
        auto empty = std::make_unique<RedirectTable>();
        Use(seen, empty);
        LogLine(L"Redirect list %ls was deleted, so no file is redirected any more (%ls removed)",
                path.c_str(), CountText(static_cast<unsigned long>(removed), L"entry", L"entries").text);
        return;
    }
    if (!Settled(seen, now)) return;
    RedirectListReread reread = ReadRedirectListAgain(path, seen, before);
    switch (reread.outcome) {
    case RedirectListReread::READ:
        Use(seen, reread.table);
        break;
    case RedirectListReread::HELD_FOR_WRITING:
        if (FirstTime(Follower::Said::HELD, 0))
            LogLine(L"Redirect list %ls has changed and another program has it open for writing, so it is "
                    L"read once that program has closed it",
                    path.c_str());
        break;
    case RedirectListReread::UNREADABLE:
        if (FirstTime(Follower::Said::UNREADABLE, reread.error))
            LogLine(
                L"Redirect list %ls has changed but cannot be read, so the table in use (%ls) stays as it "
                L"was: %ls",
                path.c_str(), CountText(static_cast<unsigned long>(before.Size()), L"entry", L"entries").text,
                SystemErrorText(reread.error).text);
        break;
    case RedirectListReread::CHANGED:
        break; // changed again meanwhile: the next look sees it
    }
}

} // namespace

void FollowRedirectList(const std::filesystem::path& path, const RedirectListStamp& stamp) noexcept {
    RunWithoutThrowing([&] {
        follower.path = path;
        follower.loaded = stamp;
        nextLook.store(GetTickCount() + REDIRECT_LIST_CHECK_MS, std::memory_order_relaxed);
        publishedRedirectTable.CountReaders();
        LogLine(L"Redirect list %ls is followed while the game runs: a change is used within a second",
                path.c_str());
    });
}

void CheckRedirectListWhenDue() noexcept {
    const DWORD now = GetTickCount();
    if (static_cast<LONG>(now - nextLook.load(std::memory_order_relaxed)) < 0) return;
    if (looking.exchange(true, std::memory_order_acquire)) return;
    nextLook.store(now + REDIRECT_LIST_CHECK_MS, std::memory_order_relaxed);
    RunWithoutThrowing([&] { Look(now); });
    // A long read counts from its end.
    nextLook.store(GetTickCount() + REDIRECT_LIST_CHECK_MS, std::memory_order_relaxed);
    looking.store(false, std::memory_order_release);
}

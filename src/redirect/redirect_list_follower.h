#pragma once

#include "redirect/redirect_list_file.h"

#include <filesystem>

// The redirect list followed while the game runs ([DEBUG] ReloadRedirectList = 1): a change of
// the list file takes effect for the opens that follow. No thread of its own: the game's opens
// look for a change, one open at a time and at most every REDIRECT_LIST_CHECK_MS, so an open
// pays one clock read unless it is the one that looks. A file still being written is read once
// it has settled: when no program has it open for writing and it has not changed for
// REDIRECT_LIST_SETTLE_MS. Should it change again after that, that change is read too.

inline constexpr unsigned REDIRECT_LIST_CHECK_MS = 100;
inline constexpr unsigned REDIRECT_LIST_SETTLE_MS = 200;

// Follows the list at `path`, which the table in use was read from at start as `stamp`. Runs
// during attach, before the file-open hook exists.
void FollowRedirectList(const std::filesystem::path& path, const RedirectListStamp& stamp) noexcept;

// Called by the file-open hook before its lookup while the list is followed. When a look is
// due, this open makes it: it reads the list again if it has changed and settled, and hands the
// new table to the opens from now on (this one included). Never throws; never waits for
// another thread (an open that finds a look under way goes on with the table in use).
void CheckRedirectListWhenDue() noexcept;

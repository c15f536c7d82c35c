/*
 * Writes lines under one lock until the cap or a failed write closes the file; later lines are
 * dropped until Open starts anew.
 */
#include "base/capped_file.h"

#include "base/process_exit.h"

#include <mutex>

bool CappedFile::Open(const std::filesystem::path& path) noexcept {
    std::lock_guard lock(lock_);
    CloseLocked();
    written_ = 0;
    file_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    active_ = file_ != INVALID_HANDLE_VALUE;
    return active_;
}

void CappedFile::Close() noexcept {
    if (ProcessExiting()) {
        active_ = false;
        return;
    }
    std::lock_guard lock(lock_);
    CloseLocked();
}

// The caller holds lock_. Resetting the handle keeps a second call from closing it twice.
void CappedFile::CloseLocked() noexcept {
    active_ = false;
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

void CappedFile::Write(std::string_view line) noexcept {
    if (!Active()) return;
    std::unique_lock lock(lock_, std::defer_lock);
    if (ProcessExiting()) {
        if (!lock.try_lock()) return;
    } else {
        lock.lock();
    }
    // Another thread may have closed the file since the unlocked check above.
    if (file_ == INVALID_HANDLE_VALUE) return;
    // Room for the stop line is held back: with a cap of 100 and a 10-byte stop line, 80 + 10
    // bytes still fit, 81 + 10 do not.
    const bool full = written_ + line.size() + stopLine_.size() > capBytes_;
    if (full) line = stopLine_;
    DWORD done = 0;
    if (!WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &done, nullptr) ||
        done != line.size() || full) {
        CloseLocked();
        return;
    }
    written_ += done;
}

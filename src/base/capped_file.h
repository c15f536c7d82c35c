#pragma once

#include "base/slim_lock.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string_view>

// A text file written a whole line at a time, from any thread, up to a size: the line that
// would pass it is replaced by `stopLine` and the file closes. A write the disk refuses closes
// it too, so a failing disk costs the game one failed write, never a wait or an exception.
// While the process exits (base/process_exit.h), another thread may have died in the middle of
// a write: a line is then written only if no thread holds the file, and dropped otherwise, and
// closing leaves the handle to the system.
class CappedFile {
  public:
    CappedFile(unsigned long capBytes, std::string_view stopLine) noexcept
        : capBytes_(capBytes), stopLine_(stopLine) {}
    CappedFile(const CappedFile&) = delete;
    CappedFile& operator=(const CappedFile&) = delete;
    ~CappedFile() { Close(); }

    // Creates `path` anew (replacing a file there), closing any file open before. The open is
    // the system's own call: callers open before the file-open hook exists.
    bool Open(const std::filesystem::path& path) noexcept;
    void Close() noexcept;
    // True while lines are written: callers skip composing a line that would be dropped.
    bool Active() const noexcept { return active_.load(std::memory_order_relaxed); }
    void Write(std::string_view line) noexcept;

  private:
    void CloseLocked() noexcept;

    const unsigned long capBytes_;
    const std::string_view stopLine_;
    SlimLock lock_;
    HANDLE file_ = INVALID_HANDLE_VALUE; // under lock_
    unsigned long written_ = 0;          // under lock_
    std::atomic<bool> active_{false};
};

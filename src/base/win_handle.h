/*
 * Gives a Windows handle one owner that closes it. A move empties its source, and the destructor
 * and move assignment both release through reset.
 */
#pragma once

#include <windows.h>

#include <utility>

// Owns a kernel handle that CreateFileW-style calls return (INVALID_HANDLE_VALUE when none).
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.handle_, INVALID_HANDLE_VALUE));
        return *this;
    }
    ~FileHandle() { reset(); }

    // Null counts as empty too, since some Windows calls report failure with null rather than
    // INVALID_HANDLE_VALUE.
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // `handle` must not be the one already held, which is closed before the new value is stored.
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (*this) CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

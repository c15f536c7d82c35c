#include "base/process_exit.h"

#include <atomic>

namespace {

// Read after the library's static objects are destroyed (their destructors ask it): a
// constant-initialised atomic has nothing to destroy.
constinit std::atomic<bool> exiting{false};

} // namespace

void MarkProcessExiting() noexcept { exiting.store(true); }

bool ProcessExiting() noexcept { return exiting.load(std::memory_order_relaxed); }

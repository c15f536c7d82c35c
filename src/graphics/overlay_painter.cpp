#include "graphics/overlay_painter.h"

#include <atomic>

namespace {

// Read on the presenting thread; the life cycle and the tests set it on another.
std::atomic<OverlayPainter> overlayPainter{nullptr};

} // namespace

void SetOverlayPainter(OverlayPainter painter) noexcept { overlayPainter.store(painter); }

OverlayPainter CurrentOverlayPainter() noexcept { return overlayPainter.load(); }

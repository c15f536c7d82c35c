#include "graphics/overlay_canvas.h"

#include "base/module_log.h"
#include "base/no_throw.h"
#include "graphics/direct3d_result_text.h"
#include "graphics/hresult_steps.h"

bool OverlayCanvas::FindBackBuffer() noexcept {
    if (backBuffer) return true;
    // The frame the game presents is back buffer 0 of the first swap chain.
    Microsoft::WRL::ComPtr<IDirect3DSurface9> found;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, found.GetAddressOf())) ||
        FAILED(found->GetDesc(&description)))
        return false;
    backBuffer = std::move(found);
    return true;
}

CanvasSize OverlayCanvas::Size() noexcept {
    if (!FindBackBuffer()) return {};
    return {static_cast<int32_t>(description.Width), static_cast<int32_t>(description.Height)};
}

HRESULT OverlayCanvas::Draw() noexcept {
    OverlayFont* const fonts[] = {menuFont, noticeFont};
    bool queued = false;
    for (OverlayFont* font : fonts) queued = queued || (font && font->HasQueuedGlyphs());
    HRESULT result = S_FALSE;
    // Not after a failed reset, until one succeeds.
    if (queued && handBack.Prepared() && FindBackBuffer()) {
        // Drawing belongs inside a scene; at Present the game has ended its own.
        const SceneBracket scene(device);
        // Taken before anything is changed, given back before the scene ends.
        SavedDeviceState saved(device, handBack);
        if (saved.Saved()) {
            SetTextStates(device);
            HresultSteps steps;
            steps.Then([&] { return saved.TargetBackBuffer(backBuffer.Get(), description); });
            for (OverlayFont* font : fonts) {
                if (font && font->HasQueuedGlyphs()) steps.Then([&] { return font->DrawQueued(); });
            }
            // The game gets its states back even when a draw failed.
            const HRESULT restored = saved.Restore();
            result = FAILED(steps.Result()) ? steps.Result() : restored;
        } else {
            result = saved.FailedResult();
            if (handBack.FirstSaveFailure()) {
                RunWithoutThrowing([&] {
                    LogLine(
                        L"The menu is not drawn in frames whose drawing state cannot be saved (%ls failed: "
                        L"%ls); this is said once",
                        saved.FailedCall(),
                        Direct3DResultText(static_cast<uint32_t>(saved.FailedResult())).c_str());
                });
            }
        }
    }
    for (OverlayFont* font : fonts) {
        if (font) font->ResetBatch();
    }
    return result;
}

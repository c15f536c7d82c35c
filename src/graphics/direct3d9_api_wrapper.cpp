#include "graphics/direct3d9_api_wrapper.h"

#include "base/module_log.h"

#include "base/no_throw.h"
#include "base/startup_error.h"
#include "games/module_state.h"
#include "graphics/direct3d_device9_api_wrapper.h"
#include "graphics/direct3d_result_text.h"
#include "graphics/interception_error_text.h"
#include "graphics/overlay_window_proc.h"

#include <new>

Direct3D9APIWrapper::Direct3D9APIWrapper(IDirect3D9* real, const Settings* settings) noexcept
    : realDirect3D(real), settings(settings) {}

HRESULT Direct3D9APIWrapper::QueryInterface(REFIID iid, void** object) {
    return realDirect3D.QueryInterface(this, iid, object);
}

ULONG Direct3D9APIWrapper::AddRef() { return realDirect3D.AddRef(); }

ULONG Direct3D9APIWrapper::Release() {
    if (!realDirect3D.DropGameReference()) return realDirect3D->Release();
    const ULONG count = realDirect3D.ReleaseLast();
    delete this;
    return count;
}

HRESULT Direct3D9APIWrapper::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                          DWORD behaviorFlags, D3DPRESENT_PARAMETERS* presentationParameters,
                                          IDirect3DDevice9** device) {
    // Menu keys come from the focus window's messages; without an edition there is no menu.
    if (activeGameProcessor) {
        RunWithoutThrowing([&] {
            DWORD lastError = 0;
            if (!InstallOverlayWindowProc(focusWindow, activeGameProcessor->UsesUnicodeWindow(), lastError))
                ReportStartupError(WindowProcFailedText(lastError));
        });
    }
    if (presentationParameters != nullptr && settings != nullptr && settings->Windowed)
        Direct3DDevice9APIWrapper::ApplyWindowedOverride(*presentationParameters);
    const HRESULT result = realDirect3D->CreateDevice(adapter, deviceType, focusWindow, behaviorFlags,
                                                      presentationParameters, device);
    if (presentationParameters != nullptr && ModuleLogActive())
        RunWithoutThrowing([&] {
            const std::wstring outcome =
                SUCCEEDED(result) ? L"created" : L"not created (" + Direct3DResultText(result) + L")";
            LogLine(L"Direct3D 9 device %ls: %lux%lu, %ls%ls", outcome.c_str(),
                    static_cast<unsigned long>(presentationParameters->BackBufferWidth),
                    static_cast<unsigned long>(presentationParameters->BackBufferHeight),
                    presentationParameters->Windowed ? L"windowed" : L"full screen",
                    settings != nullptr && settings->Windowed ? L" ([MAIN] Windowed = 1)" : L"");
        });
    if (FAILED(result) || device == nullptr || *device == nullptr) return result;
    // Without memory for the proxy the game still gets its device, without the overlay.
    if (auto* wrapper = new (std::nothrow) Direct3DDevice9APIWrapper(*device, focusWindow, settings))
        *device = wrapper;
    return result;
}

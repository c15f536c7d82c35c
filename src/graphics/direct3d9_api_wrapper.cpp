/*
 * Stands between the game and the real Direct3D 9 object so that each device the game creates can
 * be handed out as a proxy. Creation runs in three steps: prepare the window and parameters, make
 * the real call, then log and wrap the result. The proxy's lifetime depends on two things, the
 * game's references and the holds taken by device proxies, and whichever ends last deletes it.
 */
#include "graphics/direct3d9_api_wrapper.h"

#include "base/module_log.h"
#include "base/no_throw.h"
#include "base/startup_error.h"
#include "games/module_state.h"
#include "graphics/direct3d_device9ex_api_wrapper.h"
#include "graphics/direct3d_result_text.h"
#include "graphics/interception_error_text.h"
#include "graphics/overlay_window_proc.h"

template <typename Interface>
HRESULT BasicDirect3D9APIWrapper<Interface>::QueryInterface(REFIID iid, void** object) {
    return realDirect3D.template QueryInterface<IDirect3D9, Interface>(this, iid, object);
}

template <typename Interface>
ULONG BasicDirect3D9APIWrapper<Interface>::Release() {
    // While the game has other references, only the real object's count goes down and is returned.
    if (!realDirect3D.DropGameReference()) return realDirect3D->Release();
    // The first callback is empty because this proxy has nothing of its own to let go of before
    // the real release. The count is copied out first, since no member may be touched after the
    // delete.
    const auto [count, free] =
        realDirect3D.LastGameReferenceGone([] {}, [this] { return realDirect3D->Release(); });
    if (free) delete this;
    return count;
}

template <typename Interface>
void BasicDirect3D9APIWrapper<Interface>::AdoptGameReference() noexcept {
    // Used when a real call has handed out the Direct3D object again, for example through
    // DeviceProxyCore::Direct3DFor: the proxy takes over that reference.
    if (realDirect3D.AddGameReference()) realDirect3D.GameReferenceBack([] {});
}

template <typename Interface>
void BasicDirect3D9APIWrapper<Interface>::DropHold() noexcept {
    // DeviceProxyCore takes a hold in its constructor and drops it in its destructor, so a device
    // can still reach this object after the game has released it.
    if (realDirect3D.DropHold()) delete this;
}

template <typename Interface>
HRESULT BasicDirect3D9APIWrapper<Interface>::CreateDevice(UINT adapter, D3DDEVTYPE deviceType,
                                                          HWND focusWindow, DWORD behaviorFlags,
                                                          D3DPRESENT_PARAMETERS* presentationParameters,
                                                          IDirect3DDevice9** device) {
    // Must come before the real call, which reads the parameters that forced windowed mode may
    // have rewritten in place.
    PrepareDeviceCreation(focusWindow, presentationParameters);
    const HRESULT result = realDirect3D->CreateDevice(adapter, deviceType, focusWindow, behaviorFlags,
                                                      presentationParameters, device);
    return FinishDeviceCreation(result, presentationParameters, device);
}

template <typename Interface>
bool BasicDirect3D9APIWrapper<Interface>::PrepareDeviceCreation(
    HWND focusWindow, D3DPRESENT_PARAMETERS* presentationParameters) noexcept {
    // Menu keys come from the focus window's messages; without an edition there is no menu.
    if (activeGameProcessor) {
        RunWithoutThrowing([&] {
            DWORD lastError = 0;
            // A failure here is reported but does not stop the device from being created;
            // lastError is filled in for the message.
            if (!InstallOverlayWindowProc(focusWindow, activeGameProcessor->UsesUnicodeWindow(), lastError))
                ReportStartupError(WindowProcFailedText(lastError));
        });
    }
    if (!DeviceProxyCore::ForcesWindowed(settings, presentationParameters)) return false;
    DeviceProxyCore::ApplyWindowedOverride(*presentationParameters);
    return true;
}

template <typename Interface>
HRESULT BasicDirect3D9APIWrapper<Interface>::FinishDeviceCreation(
    HRESULT result, const D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** device) noexcept {
    // Logged after the real call, so the size and mode shown include the windowed override and any
    // back buffer size Direct3D filled in itself.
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
    // A failed call, or one that gave no device, goes back to the game unchanged; there is nothing
    // to wrap.
    if (FAILED(result) || device == nullptr || *device == nullptr) return result;
    // Without memory for the proxy the game still gets its device, without the overlay.
    *device = WrapDevice(*device, settings, *this);
    return result;
}

// The member templates are defined in this source file, so both interfaces are instantiated here
// for other sources to link against.
template class BasicDirect3D9APIWrapper<IDirect3D9>;
template class BasicDirect3D9APIWrapper<IDirect3D9Ex>;

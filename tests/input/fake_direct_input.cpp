/*
 * Answers DirectInput calls from plain fields that a test fills in. Press and Release go through
 * Change, which updates the state and queues a record; GetDeviceState and GetDeviceData then serve
 * these two independently, so reading one leaves the other as it was.
 */
#include "input/fake_direct_input.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

static_assert(offsetof(DIDEVICEINSTANCEA, dwDevType) == offsetof(DIDEVICEINSTANCEW, dwDevType));

FakeCreation fakeCreation;

namespace {

void RunOnce(std::function<void()>& action) {
    if (!action) return;
    // Moved out and cleared before the call, so an action may set the next one without losing it.
    const std::function<void()> run = std::move(action);
    action = nullptr;
    run();
}

} // namespace

HRESULT FakeDevice::SetDataFormat(LPCDIDATAFORMAT format) {
    if (format == nullptr) return E_POINTER;
    state.assign(format->dwDataSize, 0);
    return DI_OK;
}

void FakeDevice::Change(DWORD offset, DWORD data) {
    // An offset outside the state throws here, before a record is queued.
    state.at(offset) = static_cast<BYTE>(data);
    buffer.push_back({offset, data, time++, sequence++, static_cast<UINT_PTR>(-1)});
}

HRESULT FakeDevice::GetDeviceState(DWORD size, LPVOID out) {
    ++stateReads;
    if (out == nullptr) return E_POINTER;
    if (FAILED(stateFailure)) return stateFailure;
    if (size != state.size()) return DIERR_INVALIDPARAM;
    std::memcpy(out, state.data(), size);
    // Runs after the copy: changes it makes show only in the next read.
    RunOnce(afterNextStateRead);
    return DI_OK;
}

HRESULT FakeDevice::GetDeviceData(DWORD objectDataSize, LPDIDEVICEOBJECTDATA records, LPDWORD count,
                                  DWORD flags) {
    if (count == nullptr) return E_POINTER;
    if (objectDataSize != sizeof(DIDEVICEOBJECTDATA)) return DIERR_INVALIDPARAM;
    if (FAILED(readFailure)) return readFailure;
    const bool peek = (flags & DIGDD_PEEK) != 0;
    // With three records queued and a count of 2, two are taken and one stays.
    const DWORD taken = std::min<size_t>(*count, buffer.size());
    if (records != nullptr) std::copy_n(buffer.begin(), taken, records);
    if (records == nullptr && !peek) ++flushes;
    // Kept before the flag is cleared below, so this read still reports the overflow.
    const HRESULT result = overflowed ? DI_BUFFEROVERFLOW : DI_OK;
    if (!peek) {
        buffer.erase(buffer.begin(), buffer.begin() + taken);
        overflowed = false;
    }
    *count = taken;
    if (records != nullptr) RunOnce(afterNextRecordRead);
    return result;
}

HRESULT FakeDevice::GetDeviceInfo(LPDIDEVICEINSTANCEA info) {
    ++infoRequests;
    if (info->dwSize != (wide ? sizeof(DIDEVICEINSTANCEW) : sizeof(DIDEVICEINSTANCEA)))
        return DIERR_INVALIDPARAM;
    // The type stands at the same place in both structures.
    info->dwDevType = deviceType;
    if (wide) {
        WCHAR* name = reinterpret_cast<LPDIDEVICEINSTANCEW>(info)->tszProductName;
        // Widens through the terminator: "AB" copies three characters, and i == 0 keeps the
        // look-back inside the string.
        for (size_t i = 0; i < MAX_PATH && (i == 0 || productName[i - 1] != '\0'); ++i)
            name[i] = productName[i];
    } else {
        std::strncpy(info->tszProductName, productName, MAX_PATH - 1);
    }
    return DI_OK;
}

HRESULT WINAPI FakeDirectInput8Create(HINSTANCE, DWORD version, REFIID interfaceId, LPVOID* object,
                                      LPUNKNOWN) {
    fakeCreation.version = version;
    fakeCreation.interfaceId = interfaceId;
    *object = fakeCreation.object;
    return fakeCreation.result;
}

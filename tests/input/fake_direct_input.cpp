#include "input/fake_direct_input.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

static_assert(offsetof(DIDEVICEINSTANCEA, dwDevType) == offsetof(DIDEVICEINSTANCEW, dwDevType));

FakeCreation fakeCreation;

HRESULT FakeDevice::GetDeviceState(DWORD size, LPVOID state) {
    if (state == nullptr) return E_POINTER;
    std::memset(state, 0x5A, size);
    return DI_OK;
}

HRESULT FakeDevice::GetDeviceData(DWORD objectDataSize, LPDIDEVICEOBJECTDATA records, LPDWORD count, DWORD) {
    if (count == nullptr) return E_POINTER;
    if (records == nullptr) {
        ++flushes;
        *count = 3; // the records flushed
        return DI_OK;
    }
    if (FAILED(readFailure)) return readFailure;
    *count = std::min<DWORD>(*count, 3);
    auto* bytes = reinterpret_cast<BYTE*>(records);
    for (DWORD i = 0; i < *count; ++i) {
        DIDEVICEOBJECTDATA record{DIJOFS_BUTTON(i), 0x80, 1000 + i, 7 + i, 99};
        std::memcpy(bytes + i * objectDataSize, &record, std::min<DWORD>(objectDataSize, sizeof record));
    }
    return DI_OK;
}

HRESULT FakeDevice::GetDeviceInfo(LPDIDEVICEINSTANCEA info) {
    ++infoRequests;
    if (info->dwSize != (wide ? sizeof(DIDEVICEINSTANCEW) : sizeof(DIDEVICEINSTANCEA)))
        return DIERR_INVALIDPARAM;
    // The type stands at the same place in both structures.
    info->dwDevType = deviceType;
    if (wide) {
        WCHAR* name = reinterpret_cast<LPDIDEVICEINSTANCEW>(info)->tszProductName;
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

#include "input/proxy_direct_input_device8.h"

#include "input/game_input_lock.h"
#include "input/menu_key_input.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// The record size of DirectInput 8, with which the device's buffer is emptied.
constexpr DWORD RECORD_SIZE = sizeof(DIDEVICEOBJECTDATA);
static_assert(RECORD_SIZE == 20);
static_assert(sizeof(DIDEVICEINSTANCEA) == 580);
// A record's four fields that the proxy reads: offset, data, time stamp, sequence.
constexpr DWORD RECORD_FIELDS_SIZE = 16;
// Records taken out per read while the buffer is emptied, and how many such reads at most
// (the rest is flushed unseen).
constexpr DWORD DRAIN_BATCH = 16;
constexpr int DRAIN_READS = 64;

// The device's type (the low byte of its DI8DEVTYPE), or -1 when it cannot tell.
template <typename Instance, typename Device>
int DeviceTypeOf(Device* device) {
    Instance instance{};
    instance.dwSize = sizeof instance;
    return FAILED(device->GetDeviceInfo(&instance)) ? -1 : LOBYTE(instance.dwDevType);
}

int DeviceTypeOf(IDirectInputDevice8A* device, bool wide) {
    // A wide device only answers with the wide structure.
    if (wide) return DeviceTypeOf<DIDEVICEINSTANCEW>(reinterpret_cast<IDirectInputDevice8W*>(device));
    return DeviceTypeOf<DIDEVICEINSTANCEA>(device);
}

ButtonRecord RecordAt(const void* records, DWORD recordSize, DWORD index) {
    DIDEVICEOBJECTDATA record{};
    std::memcpy(&record, static_cast<const BYTE*>(records) + size_t{index} * recordSize, RECORD_FIELDS_SIZE);
    return {record.dwOfs, record.dwData, record.dwTimeStamp, record.dwSequence};
}

} // namespace

CProxyDirectInputDevice8::CProxyDirectInputDevice8(IDirectInputDevice8A* realDevice, bool wide)
    : realDevice(realDevice), wide(wide), kind(KindOf(DeviceTypeOf(realDevice, wide))),
      suppressible(kind != Kind::Live), keySource(kind == Kind::Keyboard ? OpenKeyboardSource() : 0) {}

CProxyDirectInputDevice8::~CProxyDirectInputDevice8() { CloseKeyboardSource(keySource); }

// Keyboards and mice are blanked; everything else (wheels, pedals, sticks, pads) stays live,
// since a zero axis reads as full lock rather than as no input. A device that cannot tell its
// type stays blanked: it may be a keyboard.
CProxyDirectInputDevice8::Kind CProxyDirectInputDevice8::KindOf(int deviceType) {
    switch (deviceType) {
    case -1:
        return Kind::Unknown;
    case DI8DEVTYPE_KEYBOARD:
        return Kind::Keyboard;
    case DI8DEVTYPE_MOUSE:
        return Kind::Mouse;
    default:
        return Kind::Live;
    }
}

void CProxyDirectInputDevice8::ReleaseWithoutForwarding() {
    if (--references == 0) delete this;
}

void CProxyDirectInputDevice8::Follow(const DeviceFormat& followed) {
    format = followed;
    try {
        realState.assign(format.known ? format.dataSize : 0, 0);
    } catch (...) {
        format = {};
    }
    gameView.Reset(format.buttons);
    keyView.Reset(format.keyAt, GetTickCount());
    blankedSinceResync = false;
}

void CProxyDirectInputDevice8::Observe(const void* records, DWORD recordSize, DWORD count, Shown shown,
                                       DWORD now) {
    if (!format.known || records == nullptr || recordSize < RECORD_FIELDS_SIZE) return;
    for (DWORD i = 0; i < count; ++i) {
        const ButtonRecord record = RecordAt(records, recordSize, i);
        if (shown == Shown::Blanked) {
            gameView.Stamp(record.timeStamp, record.sequence);
        } else {
            gameView.SawRecord(record, shown == Shown::Peeked);
        }
        if (keySource == 0) continue;
        if (const std::optional<KeyChange> change = keyView.Record(record, now))
            TakeKeyboardChange(keySource, *change, keyView);
    }
}

ButtonMask CProxyDirectInputDevice8::StateMask(const void* state) const {
    return ButtonMask::OfState(static_cast<const uint8_t*>(state), format.dataSize);
}

void CProxyDirectInputDevice8::ObserveState(const ButtonMask& down, bool shown, DWORD now) {
    if (shown) gameView.SawState(down);
    if (keySource != 0)
        keyView.State(down, now,
                      [&](const KeyChange& change) { TakeKeyboardChange(keySource, change, keyView); });
}

void CProxyDirectInputDevice8::Drain(DWORD now) {
    if (format.known) {
        // Read rather than flushed, so that the menu sees the keys pressed meanwhile and the
        // releases owed later are stamped after these records.
        DIDEVICEOBJECTDATA batch[DRAIN_BATCH];
        for (int read = 0; read < DRAIN_READS; ++read) {
            DWORD count = DRAIN_BATCH;
            if (FAILED(realDevice->GetDeviceData(RECORD_SIZE, batch, &count, 0))) return;
            Observe(batch, RECORD_SIZE, std::min(count, DRAIN_BATCH), Shown::Blanked, now);
            if (count < DRAIN_BATCH) return;
        }
    }
    DWORD all = INFINITE;
    realDevice->GetDeviceData(RECORD_SIZE, nullptr, &all, 0);
}

void CProxyDirectInputDevice8::Resync(DWORD now) {
    if (!blankedSinceResync || !format.known) return;
    // Until the device can be read (it may be unacquired), the resync waits.
    if (FAILED(realDevice->GetDeviceState(format.dataSize, realState.data()))) return;
    blankedSinceResync = false;
    const ButtonMask down = StateMask(realState.data());
    gameView.QueueReleases(down, now);
    ObserveState(down, false, now);
}

HRESULT CProxyDirectInputDevice8::QueryInterface(REFIID riid, void** object) {
    const HRESULT result = realDevice->QueryInterface(riid, object);
    if (FAILED(result) || object == nullptr || *object == nullptr) return result;
    auto* real = static_cast<IUnknown*>(*object);
    // The game's device itself (also through an older interface of the same slots, or its
    // IUnknown): this proxy, so the device stays blanked whichever way the game holds it.
    if (real == realDevice || IsEqualIID(riid, IID_IUnknown) ||
        IsEqualIID(riid, wide ? IID_IDirectInputDevice8W : IID_IDirectInputDevice8A)) {
        AddRef();
        real->Release();
        *object = static_cast<IDirectInputDevice8A*>(this);
        return result;
    }
    // The device in the other character set: a proxy of its own.
    if (IsEqualIID(riid, wide ? IID_IDirectInputDevice8A : IID_IDirectInputDevice8W)) {
        if (auto* proxy = new (std::nothrow)
                CProxyDirectInputDevice8(static_cast<IDirectInputDevice8A*>(*object), !wide))
            *object = proxy;
    }
    return result;
}

ULONG CProxyDirectInputDevice8::AddRef() {
    ++references;
    return realDevice->AddRef();
}

ULONG CProxyDirectInputDevice8::Release() {
    const ULONG count = realDevice->Release();
    if (--references == 0) delete this;
    return count;
}

HRESULT CProxyDirectInputDevice8::GetCapabilities(LPDIDEVCAPS caps) {
    return realDevice->GetCapabilities(caps);
}

HRESULT CProxyDirectInputDevice8::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context,
                                              DWORD flags) {
    return realDevice->EnumObjects(callback, context, flags);
}

HRESULT CProxyDirectInputDevice8::GetProperty(REFGUID property, LPDIPROPHEADER header) {
    return realDevice->GetProperty(property, header);
}

HRESULT CProxyDirectInputDevice8::SetProperty(REFGUID property, LPCDIPROPHEADER header) {
    return realDevice->SetProperty(property, header);
}

HRESULT CProxyDirectInputDevice8::Acquire() { return realDevice->Acquire(); }

HRESULT CProxyDirectInputDevice8::Unacquire() { return realDevice->Unacquire(); }

HRESULT CProxyDirectInputDevice8::GetDeviceState(DWORD size, LPVOID state) {
    if (!suppressible) return realDevice->GetDeviceState(size, state);
    std::lock_guard guard(lock);
    const DWORD now = GetTickCount();
    const bool blanking = IsGameInputLocked();
    // The resync's own state read takes the motion made while the menu showed.
    if (!blanking) Resync(now);
    // The records come first, before the state: a record the device takes in after the state
    // read is the next read's, not dropped unseen by the game.
    if (blanking) Drain(now);
    const HRESULT result = realDevice->GetDeviceState(size, state);
    const bool read = SUCCEEDED(result) && state != nullptr;
    if (blanking) {
        if (read && Follows(size)) ObserveState(StateMask(state), false, now);
        // Every key up, no movement, no buttons. A failed read returned nothing to blank.
        if (read) std::memset(state, 0, size);
        blankedSinceResync = true;
    } else if (read && Follows(size)) {
        ObserveState(StateMask(state), true, now);
    }
    keyView.Read(now);
    return result;
}

HRESULT CProxyDirectInputDevice8::GetDeviceData(DWORD objectDataSize, LPDIDEVICEOBJECTDATA records,
                                                LPDWORD count, DWORD flags) {
    if (!suppressible) return realDevice->GetDeviceData(objectDataSize, records, count, flags);
    std::lock_guard guard(lock);
    const DWORD now = GetTickCount();
    const bool peek = (flags & DIGDD_PEEK) != 0;
    if (IsGameInputLocked()) {
        const DWORD wanted = count != nullptr ? *count : 0;
        const HRESULT result = realDevice->GetDeviceData(objectDataSize, records, count, flags);
        // After a failure the count may still be the caller's capacity: nothing was returned.
        const bool returned = SUCCEEDED(result) && records != nullptr && count != nullptr;
        if (returned) {
            keyView.GameReadsRecords();
            Observe(records, objectDataSize, *count, Shown::Blanked, now);
        }
        // A peek leaves the buffer as it was; a read takes everything, not only what fitted. A
        // read that took fewer than it had room for emptied the buffer itself: what the device
        // took in since is the next read's, not dropped unseen.
        const bool tookAll = SUCCEEDED(result) && count != nullptr && *count < wanted;
        if (!peek && !tookAll) Drain(now);
        // The game gets as many records as the device returned, all zero. Without a buffer the
        // call was a flush or a count, and nothing was returned.
        if (returned) std::memset(records, 0, size_t{*count} * objectDataSize);
        blankedSinceResync = true;
        keyView.Read(now);
        return result;
    }
    Resync(now);
    if (count != nullptr && objectDataSize == RECORD_SIZE && gameView.PendingReleases() != 0)
        return ReadWithReleases(objectDataSize, records, count, flags, now);
    const HRESULT result = realDevice->GetDeviceData(objectDataSize, records, count, flags);
    if (SUCCEEDED(result) && records != nullptr && count != nullptr) {
        keyView.GameReadsRecords();
        Observe(records, objectDataSize, *count, peek ? Shown::Peeked : Shown::Read, now);
    }
    keyView.Read(now);
    return result;
}

// The releases owed come first, as the oldest records of the buffer; the real records follow
// in what room is left. A read with less room takes the rest of the releases next time, a peek
// leaves them, a flush (no buffer) drops them with the real records, and a count (no buffer,
// a peek) counts them.
HRESULT CProxyDirectInputDevice8::ReadWithReleases(DWORD objectDataSize, LPDIDEVICEOBJECTDATA records,
                                                   LPDWORD count, DWORD flags, DWORD now) {
    const bool peek = (flags & DIGDD_PEEK) != 0;
    const DWORD wanted = *count;
    const DWORD owed = static_cast<DWORD>(gameView.PendingReleases());
    const DWORD given = std::min(wanted, owed);
    DWORD rest = wanted == INFINITE ? INFINITE : wanted - given;
    auto* realRecords = records == nullptr ? nullptr : records + given;
    const HRESULT result = realDevice->GetDeviceData(objectDataSize, realRecords, &rest, flags);
    if (FAILED(result)) return result;
    if (records != nullptr) {
        for (DWORD i = 0; i < given; ++i) {
            const ButtonRecord release = gameView.PendingRelease(i);
            records[i] = {release.offset, release.data, release.timeStamp, release.sequence,
                          static_cast<UINT_PTR>(-1)};
        }
        keyView.GameReadsRecords();
    }
    if (!peek) gameView.DropReleases(given);
    Observe(realRecords, objectDataSize, rest, peek ? Shown::Peeked : Shown::Read, now);
    *count = given + rest;
    keyView.Read(now);
    return result;
}

HRESULT CProxyDirectInputDevice8::SetDataFormat(LPCDIDATAFORMAT dataFormat) {
    const HRESULT result = realDevice->SetDataFormat(dataFormat);
    if (SUCCEEDED(result) && (kind == Kind::Keyboard || kind == Kind::Mouse)) {
        std::lock_guard guard(lock);
        Follow(FollowedFormat(dataFormat, kind == Kind::Keyboard));
    }
    return result;
}

HRESULT CProxyDirectInputDevice8::SetEventNotification(HANDLE event) {
    return realDevice->SetEventNotification(event);
}

HRESULT CProxyDirectInputDevice8::SetCooperativeLevel(HWND window, DWORD flags) {
    return realDevice->SetCooperativeLevel(window, flags);
}

HRESULT CProxyDirectInputDevice8::GetObjectInfo(LPDIDEVICEOBJECTINSTANCEA info, DWORD object, DWORD how) {
    return realDevice->GetObjectInfo(info, object, how);
}

HRESULT CProxyDirectInputDevice8::GetDeviceInfo(LPDIDEVICEINSTANCEA info) {
    return realDevice->GetDeviceInfo(info);
}

HRESULT CProxyDirectInputDevice8::RunControlPanel(HWND owner, DWORD flags) {
    return realDevice->RunControlPanel(owner, flags);
}

HRESULT CProxyDirectInputDevice8::Initialize(HINSTANCE instance, DWORD version, REFGUID guid) {
    return realDevice->Initialize(instance, version, guid);
}

HRESULT CProxyDirectInputDevice8::CreateEffect(REFGUID guid, LPCDIEFFECT parameters,
                                               LPDIRECTINPUTEFFECT* effect, LPUNKNOWN outer) {
    return realDevice->CreateEffect(guid, parameters, effect, outer);
}

HRESULT CProxyDirectInputDevice8::EnumEffects(LPDIENUMEFFECTSCALLBACKA callback, LPVOID context,
                                              DWORD effectType) {
    return realDevice->EnumEffects(callback, context, effectType);
}

HRESULT CProxyDirectInputDevice8::GetEffectInfo(LPDIEFFECTINFOA info, REFGUID guid) {
    return realDevice->GetEffectInfo(info, guid);
}

HRESULT CProxyDirectInputDevice8::GetForceFeedbackState(LPDWORD state) {
    return realDevice->GetForceFeedbackState(state);
}

HRESULT CProxyDirectInputDevice8::SendForceFeedbackCommand(DWORD flags) {
    return realDevice->SendForceFeedbackCommand(flags);
}

HRESULT CProxyDirectInputDevice8::EnumCreatedEffectObjects(LPDIENUMCREATEDEFFECTOBJECTSCALLBACK callback,
                                                           LPVOID context, DWORD flags) {
    return realDevice->EnumCreatedEffectObjects(callback, context, flags);
}

HRESULT CProxyDirectInputDevice8::Escape(LPDIEFFESCAPE escape) { return realDevice->Escape(escape); }

HRESULT CProxyDirectInputDevice8::Poll() { return realDevice->Poll(); }

HRESULT CProxyDirectInputDevice8::SendDeviceData(DWORD objectDataSize, LPCDIDEVICEOBJECTDATA records,
                                                 LPDWORD count, DWORD flags) {
    return realDevice->SendDeviceData(objectDataSize, records, count, flags);
}

HRESULT CProxyDirectInputDevice8::EnumEffectsInFile(LPCSTR fileName, LPDIENUMEFFECTSINFILECALLBACK callback,
                                                    LPVOID context, DWORD flags) {
    return realDevice->EnumEffectsInFile(fileName, callback, context, flags);
}

HRESULT CProxyDirectInputDevice8::WriteEffectToFile(LPCSTR fileName, DWORD entries, LPDIFILEEFFECT effects,
                                                    DWORD flags) {
    return realDevice->WriteEffectToFile(fileName, entries, effects, flags);
}

HRESULT CProxyDirectInputDevice8::BuildActionMap(LPDIACTIONFORMATA format, LPCSTR userName, DWORD flags) {
    return realDevice->BuildActionMap(format, userName, flags);
}

HRESULT CProxyDirectInputDevice8::SetActionMap(LPDIACTIONFORMATA format, LPCSTR userName, DWORD flags) {
    const HRESULT result = realDevice->SetActionMap(format, userName, flags);
    // The data format is the action map's now, which the proxy does not follow.
    if (SUCCEEDED(result)) {
        std::lock_guard guard(lock);
        Follow({});
    }
    return result;
}

HRESULT CProxyDirectInputDevice8::GetImageInfo(LPDIDEVICEIMAGEINFOHEADERA header) {
    return realDevice->GetImageInfo(header);
}

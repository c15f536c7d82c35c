#include "input/device_format.h"

namespace {

// Larger states (none of a keyboard's or mouse's formats comes near) are not followed.
constexpr DWORD MAX_FOLLOWED_STATE = 4096;
constexpr DWORD MAX_FOLLOWED_OBJECTS = 4096;
constexpr WORD ANY_INSTANCE = DIDFT_GETINSTANCE(DIDFT_ANYINSTANCE);

} // namespace

DeviceFormat FollowedFormat(const DIDATAFORMAT* format, bool keyboard) {
    DeviceFormat followed;
    if (format == nullptr || format->dwSize < sizeof(DIDATAFORMAT) ||
        format->dwObjSize != sizeof(DIOBJECTDATAFORMAT) || format->dwDataSize > MAX_FOLLOWED_STATE ||
        format->dwNumObjs > MAX_FOLLOWED_OBJECTS || (format->dwNumObjs != 0 && format->rgodf == nullptr))
        return followed;
    followed.dataSize = format->dwDataSize;
    for (DWORD i = 0; i < format->dwNumObjs; ++i) {
        const DIOBJECTDATAFORMAT& object = format->rgodf[i];
        if (!(DIDFT_GETTYPE(object.dwType) & DIDFT_PSHBUTTON) || object.dwOfs >= ButtonMask::SIZE ||
            object.dwOfs >= format->dwDataSize)
            continue;
        followed.buttons.Set(object.dwOfs);
        const WORD instance = DIDFT_GETINSTANCE(object.dwType);
        if (keyboard && instance != ANY_INSTANCE && instance > 0 && instance < ButtonMask::SIZE)
            followed.keyAt[object.dwOfs] = static_cast<uint8_t>(instance);
    }
    followed.known = true;
    return followed;
}

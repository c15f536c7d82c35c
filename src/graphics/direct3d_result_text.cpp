#include "graphics/direct3d_result_text.h"

#include <cstdio>
#include <iterator>

namespace {

struct KnownResult {
    uint32_t code;
    const wchar_t* words;
};

// The codes device creation, resets and the fonts' resources fail with.
constexpr KnownResult KNOWN_RESULTS[] = {
    {0x8876086C, L"the device refused what was asked of it (D3DERR_INVALIDCALL)"},
    {0x8876086A, L"the graphics driver does not offer what was asked for (D3DERR_NOTAVAILABLE)"},
    {0x8876017C, L"not enough video memory (D3DERR_OUTOFVIDEOMEMORY)"},
    {0x8007000E, L"not enough memory (E_OUTOFMEMORY)"},
    {0x88760868, L"the device is lost, for example to another full-screen program (D3DERR_DEVICELOST)"},
    {0x88760869, L"the device is lost and waits for a reset (D3DERR_DEVICENOTRESET)"},
    {0x88760827, L"the graphics driver failed (D3DERR_DRIVERINTERNALERROR)"},
    {0x80004005, L"an unnamed failure (E_FAIL)"},
};

} // namespace

std::wstring Direct3DResultText(uint32_t result) {
    wchar_t code[16];
    std::swprintf(code, std::size(code), L"0x%08lX", static_cast<unsigned long>(result));
    std::wstring text(code);
    for (const KnownResult& known : KNOWN_RESULTS) {
        if (known.code == result) return text + L": " + known.words;
    }
    return text;
}

// Direct3D results in the log's words.
#include "graphics/direct3d_result_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Direct3DResultText, KnownCodesInWordsBesideTheirCode) {
    EXPECT_EQ(Direct3DResultText(0x8876086C),
              L"0x8876086C: the device refused what was asked of it (D3DERR_INVALIDCALL)");
    EXPECT_EQ(Direct3DResultText(0x8007000E), L"0x8007000E: not enough memory (E_OUTOFMEMORY)");
    // Codes without words, success among them, keep their code alone.
    EXPECT_EQ(Direct3DResultText(0x88760866), L"0x88760866");
    EXPECT_EQ(Direct3DResultText(0), L"0x00000000");
}

} // namespace

// Length decoding and relocation of one x86 instruction, driven by two opcode tables.

#include "hooking/instruction_relocator.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// Row flags.
constexpr uint32_t LENGTH_BY_ADDRESS_SIZE = 2; // the length follows the 67 prefix, not the 66 prefix
constexpr uint32_t NOT_WIDENED = 4;            // a displacement that no longer fits reports negative growth

// Opcode descriptor: opcode, plain length, length under the governing override, position of the
// ModR/M byte and of the relative displacement (counted from the opcode byte, 0 = none), flags.
constexpr uint32_t Row(uint8_t opcode, uint32_t length = 0, uint32_t overrideLength = 0, uint32_t modrm = 0,
                       uint32_t displacement = 0, uint32_t flags = 0) {
    return opcode | length << 8 | overrideLength << 12 | modrm << 16 | displacement << 20 | flags << 24;
}
constexpr uint8_t OpcodeOf(uint32_t row) { return row & 0xFF; }
constexpr uint32_t LengthOf(uint32_t row) { return row >> 8 & 0xF; }
constexpr uint32_t OverrideLengthOf(uint32_t row) { return row >> 12 & 0xF; }
constexpr uint32_t ModrmOf(uint32_t row) { return row >> 16 & 0xF; }
constexpr uint32_t DisplacementOf(uint32_t row) { return row >> 20 & 0xF; }
constexpr uint32_t FlagsOf(uint32_t row) { return row >> 24 & 0xF; }

// Bytes that follow a ModR/M byte (SIB and displacement), by mod and by r/m 100, 101 or other.
// Under mod 00 a SIB byte whose base is 101 adds four more; that needs the SIB byte itself and is
// counted by the generic handler.
constexpr uint8_t MODRM_RULE[4][3] = {
    {1, 4, 0}, // 00: SIB; absolute disp32; none
    {2, 1, 1}, // 01: SIB and disp8; disp8
    {5, 4, 4}, // 10: SIB and disp32; disp32
    {0, 0, 0}, // 11: register operand
};

constexpr std::array<uint8_t, 256> MakeModrmTable() {
    std::array<uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        const int rm = value & 7;
        table[value] = MODRM_RULE[value >> 6][rm == 4 ? 0 : rm == 5 ? 1 : 2];
    }
    return table;
}
constexpr std::array<uint8_t, 256> MODRM_TABLE = MakeModrmTable();

struct Decoder {
    const uint8_t* start;
    std::size_t readable;
    bool operandSize = false;
    bool addressSize = false;
    bool repeatNotEqual = false;
    bool repeat = false;
    int32_t growth = 0;
    bool displacementOverflow = false;
    bool beyondReadable = false;

    // Whether the instruction, with the bytes before `at`, stays within the architectural limit if
    // it takes `count` bytes from `at` on. Every byte is checked here before it is read: one past
    // the readable bytes is never read, and the instruction is marked as cut short.
    bool Fits(const uint8_t* at, std::ptrdiff_t count) {
        const std::ptrdiff_t end = (at - start) + count;
        if (end > MAX_INSTRUCTION_LENGTH) return false;
        if (static_cast<std::size_t>(end) > readable) {
            beyondReadable = true;
            return false;
        }
        return true;
    }

    void TakeImpliedPrefix(uint8_t selector) {
        switch (selector & 3) {
        case 1:
            operandSize = true;
            break;
        case 2:
            repeat = true;
            break;
        case 3:
            repeatNotEqual = true;
            break;
        default:
            break;
        }
    }
};

using Handler = const uint8_t* (*)(Decoder&, uint32_t row, uint8_t* destination, const uint8_t* source);
struct OpcodeRow {
    uint32_t descriptor;
    Handler handler;
};

const uint8_t* Generic(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* ShortJump(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* Escape(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* SegmentPrefix(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* OperandSizePrefix(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* AddressSizePrefix(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* PlainPrefix(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* RepeatNotEqualPrefix(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* RepeatPrefix(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* Group3(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* VexOrLegacy(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* EvexOrLegacy(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* XopOrLegacy(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* Choice0F78(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* Choice0FB8(Decoder&, uint32_t, uint8_t*, const uint8_t*);
const uint8_t* Undefined(Decoder&, uint32_t, uint8_t*, const uint8_t*);

// First opcode byte. Lengths include the opcode byte.
constexpr OpcodeRow ONE_BYTE_TABLE[256] = {
    {Row(0x00, 2, 2, 1, 0, 0), Generic},
    {Row(0x01, 2, 2, 1, 0, 0), Generic},
    {Row(0x02, 2, 2, 1, 0, 0), Generic},
    {Row(0x03, 2, 2, 1, 0, 0), Generic},
    {Row(0x04, 2, 2, 0, 0, 0), Generic},
    {Row(0x05, 5, 3, 0, 0, 0), Generic},
    {Row(0x06, 1, 1, 0, 0, 0), Generic},
    {Row(0x07, 1, 1, 0, 0, 0), Generic},
    {Row(0x08, 2, 2, 1, 0, 0), Generic},
    {Row(0x09, 2, 2, 1, 0, 0), Generic},
    {Row(0x0A, 2, 2, 1, 0, 0), Generic},
    {Row(0x0B, 2, 2, 1, 0, 0), Generic},
    {Row(0x0C, 2, 2, 0, 0, 0), Generic},
    {Row(0x0D, 5, 3, 0, 0, 0), Generic},
    {Row(0x0E, 1, 1, 0, 0, 0), Generic},
    {Row(0x0F), Escape},
    {Row(0x10, 2, 2, 1, 0, 0), Generic},
    {Row(0x11, 2, 2, 1, 0, 0), Generic},
    {Row(0x12, 2, 2, 1, 0, 0), Generic},
    {Row(0x13, 2, 2, 1, 0, 0), Generic},
    {Row(0x14, 2, 2, 0, 0, 0), Generic},
    {Row(0x15, 5, 3, 0, 0, 0), Generic},
    {Row(0x16, 1, 1, 0, 0, 0), Generic},
    {Row(0x17, 1, 1, 0, 0, 0), Generic},
    {Row(0x18, 2, 2, 1, 0, 0), Generic},
    {Row(0x19, 2, 2, 1, 0, 0), Generic},
    {Row(0x1A, 2, 2, 1, 0, 0), Generic},
    {Row(0x1B, 2, 2, 1, 0, 0), Generic},
    {Row(0x1C, 2, 2, 0, 0, 0), Generic},
    {Row(0x1D, 5, 3, 0, 0, 0), Generic},
    {Row(0x1E, 1, 1, 0, 0, 0), Generic},
    {Row(0x1F, 1, 1, 0, 0, 0), Generic},
    {Row(0x20, 2, 2, 1, 0, 0), Generic},
    {Row(0x21, 2, 2, 1, 0, 0), Generic},
    {Row(0x22, 2, 2, 1, 0, 0), Generic},
    {Row(0x23, 2, 2, 1, 0, 0), Generic},
    {Row(0x24, 2, 2, 0, 0, 0), Generic},
    {Row(0x25, 5, 3, 0, 0, 0), Generic},
    {Row(0x26), SegmentPrefix},
    {Row(0x27, 1, 1, 0, 0, 0), Generic},
    {Row(0x28, 2, 2, 1, 0, 0), Generic},
    {Row(0x29, 2, 2, 1, 0, 0), Generic},
    {Row(0x2A, 2, 2, 1, 0, 0), Generic},
    {Row(0x2B, 2, 2, 1, 0, 0), Generic},
    {Row(0x2C, 2, 2, 0, 0, 0), Generic},
    {Row(0x2D, 5, 3, 0, 0, 0), Generic},
    {Row(0x2E), SegmentPrefix},
    {Row(0x2F, 1, 1, 0, 0, 0), Generic},
    {Row(0x30, 2, 2, 1, 0, 0), Generic},
    {Row(0x31, 2, 2, 1, 0, 0), Generic},
    {Row(0x32, 2, 2, 1, 0, 0), Generic},
    {Row(0x33, 2, 2, 1, 0, 0), Generic},
    {Row(0x34, 2, 2, 0, 0, 0), Generic},
    {Row(0x35, 5, 3, 0, 0, 0), Generic},
    {Row(0x36), SegmentPrefix},
    {Row(0x37, 1, 1, 0, 0, 0), Generic},
    {Row(0x38, 2, 2, 1, 0, 0), Generic},
    {Row(0x39, 2, 2, 1, 0, 0), Generic},
    {Row(0x3A, 2, 2, 1, 0, 0), Generic},
    {Row(0x3B, 2, 2, 1, 0, 0), Generic},
    {Row(0x3C, 2, 2, 0, 0, 0), Generic},
    {Row(0x3D, 5, 3, 0, 0, 0), Generic},
    {Row(0x3E), SegmentPrefix},
    {Row(0x3F, 1, 1, 0, 0, 0), Generic},
    {Row(0x40, 1, 1, 0, 0, 0), Generic},
    {Row(0x41, 1, 1, 0, 0, 0), Generic},
    {Row(0x42, 1, 1, 0, 0, 0), Generic},
    {Row(0x43, 1, 1, 0, 0, 0), Generic},
    {Row(0x44, 1, 1, 0, 0, 0), Generic},
    {Row(0x45, 1, 1, 0, 0, 0), Generic},
    {Row(0x46, 1, 1, 0, 0, 0), Generic},
    {Row(0x47, 1, 1, 0, 0, 0), Generic},
    {Row(0x48, 1, 1, 0, 0, 0), Generic},
    {Row(0x49, 1, 1, 0, 0, 0), Generic},
    {Row(0x4A, 1, 1, 0, 0, 0), Generic},
    {Row(0x4B, 1, 1, 0, 0, 0), Generic},
    {Row(0x4C, 1, 1, 0, 0, 0), Generic},
    {Row(0x4D, 1, 1, 0, 0, 0), Generic},
    {Row(0x4E, 1, 1, 0, 0, 0), Generic},
    {Row(0x4F, 1, 1, 0, 0, 0), Generic},
    {Row(0x50, 1, 1, 0, 0, 0), Generic},
    {Row(0x51, 1, 1, 0, 0, 0), Generic},
    {Row(0x52, 1, 1, 0, 0, 0), Generic},
    {Row(0x53, 1, 1, 0, 0, 0), Generic},
    {Row(0x54, 1, 1, 0, 0, 0), Generic},
    {Row(0x55, 1, 1, 0, 0, 0), Generic},
    {Row(0x56, 1, 1, 0, 0, 0), Generic},
    {Row(0x57, 1, 1, 0, 0, 0), Generic},
    {Row(0x58, 1, 1, 0, 0, 0), Generic},
    {Row(0x59, 1, 1, 0, 0, 0), Generic},
    {Row(0x5A, 1, 1, 0, 0, 0), Generic},
    {Row(0x5B, 1, 1, 0, 0, 0), Generic},
    {Row(0x5C, 1, 1, 0, 0, 0), Generic},
    {Row(0x5D, 1, 1, 0, 0, 0), Generic},
    {Row(0x5E, 1, 1, 0, 0, 0), Generic},
    {Row(0x5F, 1, 1, 0, 0, 0), Generic},
    {Row(0x60, 1, 1, 0, 0, 0), Generic},
    {Row(0x61, 1, 1, 0, 0, 0), Generic},
    {Row(0x62), EvexOrLegacy},
    {Row(0x63, 2, 2, 1, 0, 0), Generic},
    {Row(0x64), SegmentPrefix},
    {Row(0x65), SegmentPrefix},
    {Row(0x66), OperandSizePrefix},
    {Row(0x67), AddressSizePrefix},
    {Row(0x68, 5, 3, 0, 0, 0), Generic},
    {Row(0x69, 6, 4, 1, 0, 0), Generic},
    {Row(0x6A, 2, 2, 0, 0, 0), Generic},
    {Row(0x6B, 3, 3, 1, 0, 0), Generic},
    {Row(0x6C, 1, 1, 0, 0, 0), Generic},
    {Row(0x6D, 1, 1, 0, 0, 0), Generic},
    {Row(0x6E, 1, 1, 0, 0, 0), Generic},
    {Row(0x6F, 1, 1, 0, 0, 0), Generic},
    {Row(0x70), ShortJump},
    {Row(0x71), ShortJump},
    {Row(0x72), ShortJump},
    {Row(0x73), ShortJump},
    {Row(0x74), ShortJump},
    {Row(0x75), ShortJump},
    {Row(0x76), ShortJump},
    {Row(0x77), ShortJump},
    {Row(0x78), ShortJump},
    {Row(0x79), ShortJump},
    {Row(0x7A), ShortJump},
    {Row(0x7B), ShortJump},
    {Row(0x7C), ShortJump},
    {Row(0x7D), ShortJump},
    {Row(0x7E), ShortJump},
    {Row(0x7F), ShortJump},
    {Row(0x80, 3, 3, 1, 0, 0), Generic},
    {Row(0x81, 6, 4, 1, 0, 0), Generic},
    {Row(0x82, 3, 3, 1, 0, 0), Generic},
    {Row(0x83, 3, 3, 1, 0, 0), Generic},
    {Row(0x84, 2, 2, 1, 0, 0), Generic},
    {Row(0x85, 2, 2, 1, 0, 0), Generic},
    {Row(0x86, 2, 2, 1, 0, 0), Generic},
    {Row(0x87, 2, 2, 1, 0, 0), Generic},
    {Row(0x88, 2, 2, 1, 0, 0), Generic},
    {Row(0x89, 2, 2, 1, 0, 0), Generic},
    {Row(0x8A, 2, 2, 1, 0, 0), Generic},
    {Row(0x8B, 2, 2, 1, 0, 0), Generic},
    {Row(0x8C, 2, 2, 1, 0, 0), Generic},
    {Row(0x8D, 2, 2, 1, 0, 0), Generic},
    {Row(0x8E, 2, 2, 1, 0, 0), Generic},
    {Row(0x8F), XopOrLegacy},
    {Row(0x90, 1, 1, 0, 0, 0), Generic},
    {Row(0x91, 1, 1, 0, 0, 0), Generic},
    {Row(0x92, 1, 1, 0, 0, 0), Generic},
    {Row(0x93, 1, 1, 0, 0, 0), Generic},
    {Row(0x94, 1, 1, 0, 0, 0), Generic},
    {Row(0x95, 1, 1, 0, 0, 0), Generic},
    {Row(0x96, 1, 1, 0, 0, 0), Generic},
    {Row(0x97, 1, 1, 0, 0, 0), Generic},
    {Row(0x98, 1, 1, 0, 0, 0), Generic},
    {Row(0x99, 1, 1, 0, 0, 0), Generic},
    {Row(0x9A, 7, 5, 0, 0, 0), Generic},
    {Row(0x9B, 1, 1, 0, 0, 0), Generic},
    {Row(0x9C, 1, 1, 0, 0, 0), Generic},
    {Row(0x9D, 1, 1, 0, 0, 0), Generic},
    {Row(0x9E, 1, 1, 0, 0, 0), Generic},
    {Row(0x9F, 1, 1, 0, 0, 0), Generic},
    {Row(0xA0, 5, 3, 0, 0, 2), Generic},
    {Row(0xA1, 5, 3, 0, 0, 2), Generic},
    {Row(0xA2, 5, 3, 0, 0, 2), Generic},
    {Row(0xA3, 5, 3, 0, 0, 2), Generic},
    {Row(0xA4, 1, 1, 0, 0, 0), Generic},
    {Row(0xA5, 1, 1, 0, 0, 0), Generic},
    {Row(0xA6, 1, 1, 0, 0, 0), Generic},
    {Row(0xA7, 1, 1, 0, 0, 0), Generic},
    {Row(0xA8, 2, 2, 0, 0, 0), Generic},
    {Row(0xA9, 5, 3, 0, 0, 0), Generic},
    {Row(0xAA, 1, 1, 0, 0, 0), Generic},
    {Row(0xAB, 1, 1, 0, 0, 0), Generic},
    {Row(0xAC, 1, 1, 0, 0, 0), Generic},
    {Row(0xAD, 1, 1, 0, 0, 0), Generic},
    {Row(0xAE, 1, 1, 0, 0, 0), Generic},
    {Row(0xAF, 1, 1, 0, 0, 0), Generic},
    {Row(0xB0, 2, 2, 0, 0, 0), Generic},
    {Row(0xB1, 2, 2, 0, 0, 0), Generic},
    {Row(0xB2, 2, 2, 0, 0, 0), Generic},
    {Row(0xB3, 2, 2, 0, 0, 0), Generic},
    {Row(0xB4, 2, 2, 0, 0, 0), Generic},
    {Row(0xB5, 2, 2, 0, 0, 0), Generic},
    {Row(0xB6, 2, 2, 0, 0, 0), Generic},
    {Row(0xB7, 2, 2, 0, 0, 0), Generic},
    {Row(0xB8, 5, 3, 0, 0, 0), Generic},
    {Row(0xB9, 5, 3, 0, 0, 0), Generic},
    {Row(0xBA, 5, 3, 0, 0, 0), Generic},
    {Row(0xBB, 5, 3, 0, 0, 0), Generic},
    {Row(0xBC, 5, 3, 0, 0, 0), Generic},
    {Row(0xBD, 5, 3, 0, 0, 0), Generic},
    {Row(0xBE, 5, 3, 0, 0, 0), Generic},
    {Row(0xBF, 5, 3, 0, 0, 0), Generic},
    {Row(0xC0, 3, 3, 1, 0, 0), Generic},
    {Row(0xC1, 3, 3, 1, 0, 0), Generic},
    {Row(0xC2, 3, 3, 0, 0, 0), Generic},
    {Row(0xC3, 1, 1, 0, 0, 0), Generic},
    {Row(0xC4), VexOrLegacy},
    {Row(0xC5), VexOrLegacy},
    {Row(0xC6, 3, 3, 1, 0, 0), Generic},
    {Row(0xC7, 6, 4, 1, 0, 0), Generic},
    {Row(0xC8, 4, 4, 0, 0, 0), Generic},
    {Row(0xC9, 1, 1, 0, 0, 0), Generic},
    {Row(0xCA, 3, 3, 0, 0, 0), Generic},
    {Row(0xCB, 1, 1, 0, 0, 0), Generic},
    {Row(0xCC, 1, 1, 0, 0, 0), Generic},
    {Row(0xCD, 2, 2, 0, 0, 0), Generic},
    {Row(0xCE, 1, 1, 0, 0, 0), Generic},
    {Row(0xCF, 1, 1, 0, 0, 0), Generic},
    {Row(0xD0, 2, 2, 1, 0, 0), Generic},
    {Row(0xD1, 2, 2, 1, 0, 0), Generic},
    {Row(0xD2, 2, 2, 1, 0, 0), Generic},
    {Row(0xD3, 2, 2, 1, 0, 0), Generic},
    {Row(0xD4, 2, 2, 0, 0, 0), Generic},
    {Row(0xD5, 2, 2, 0, 0, 0), Generic},
    {Row(0xD6), Undefined},
    {Row(0xD7, 1, 1, 0, 0, 0), Generic},
    {Row(0xD8, 2, 2, 1, 0, 0), Generic},
    {Row(0xD9, 2, 2, 1, 0, 0), Generic},
    {Row(0xDA, 2, 2, 1, 0, 0), Generic},
    {Row(0xDB, 2, 2, 1, 0, 0), Generic},
    {Row(0xDC, 2, 2, 1, 0, 0), Generic},
    {Row(0xDD, 2, 2, 1, 0, 0), Generic},
    {Row(0xDE, 2, 2, 1, 0, 0), Generic},
    {Row(0xDF, 2, 2, 1, 0, 0), Generic},
    {Row(0xE0, 2, 2, 0, 1, 4), Generic},
    {Row(0xE1, 2, 2, 0, 1, 4), Generic},
    {Row(0xE2, 2, 2, 0, 1, 4), Generic},
    {Row(0xE3, 2, 2, 0, 1, 4), Generic},
    {Row(0xE4, 2, 2, 0, 0, 0), Generic},
    {Row(0xE5, 2, 2, 0, 0, 0), Generic},
    {Row(0xE6, 2, 2, 0, 0, 0), Generic},
    {Row(0xE7, 2, 2, 0, 0, 0), Generic},
    {Row(0xE8, 5, 3, 0, 1, 0), Generic},
    {Row(0xE9, 5, 3, 0, 1, 0), Generic},
    {Row(0xEA, 7, 5, 0, 0, 0), Generic},
    {Row(0xEB), ShortJump},
    {Row(0xEC, 1, 1, 0, 0, 0), Generic},
    {Row(0xED, 1, 1, 0, 0, 0), Generic},
    {Row(0xEE, 1, 1, 0, 0, 0), Generic},
    {Row(0xEF, 1, 1, 0, 0, 0), Generic},
    {Row(0xF0), PlainPrefix},
    {Row(0xF1, 1, 1, 0, 0, 0), Generic},
    {Row(0xF2), RepeatNotEqualPrefix},
    {Row(0xF3), RepeatPrefix},
    {Row(0xF4, 1, 1, 0, 0, 0), Generic},
    {Row(0xF5, 1, 1, 0, 0, 0), Generic},
    {Row(0xF6), Group3},
    {Row(0xF7), Group3},
    {Row(0xF8, 1, 1, 0, 0, 0), Generic},
    {Row(0xF9, 1, 1, 0, 0, 0), Generic},
    {Row(0xFA, 1, 1, 0, 0, 0), Generic},
    {Row(0xFB, 1, 1, 0, 0, 0), Generic},
    {Row(0xFC, 1, 1, 0, 0, 0), Generic},
    {Row(0xFD, 1, 1, 0, 0, 0), Generic},
    {Row(0xFE, 2, 2, 1, 0, 0), Generic},
    {Row(0xFF, 2, 2, 1, 0, 0), Generic},
};

// Byte after the 0F escape. Lengths count from this byte.
constexpr OpcodeRow TWO_BYTE_TABLE[256] = {
    {Row(0x00, 2, 2, 1, 0, 0), Generic},
    {Row(0x01, 2, 2, 1, 0, 0), Generic},
    {Row(0x02, 2, 2, 1, 0, 0), Generic},
    {Row(0x03, 2, 2, 1, 0, 0), Generic},
    {Row(0x04), Undefined},
    {Row(0x05, 1, 1, 0, 0, 0), Generic},
    {Row(0x06, 1, 1, 0, 0, 0), Generic},
    {Row(0x07, 1, 1, 0, 0, 0), Generic},
    {Row(0x08, 1, 1, 0, 0, 0), Generic},
    {Row(0x09, 1, 1, 0, 0, 0), Generic},
    {Row(0x0A), Undefined},
    {Row(0x0B, 1, 1, 0, 0, 0), Generic},
    {Row(0x0C), Undefined},
    {Row(0x0D, 2, 2, 1, 0, 0), Generic},
    {Row(0x0E, 1, 1, 0, 0, 0), Generic},
    {Row(0x0F, 3, 3, 1, 0, 0), Generic},
    {Row(0x10, 2, 2, 1, 0, 0), Generic},
    {Row(0x11, 2, 2, 1, 0, 0), Generic},
    {Row(0x12, 2, 2, 1, 0, 0), Generic},
    {Row(0x13, 2, 2, 1, 0, 0), Generic},
    {Row(0x14, 2, 2, 1, 0, 0), Generic},
    {Row(0x15, 2, 2, 1, 0, 0), Generic},
    {Row(0x16, 2, 2, 1, 0, 0), Generic},
    {Row(0x17, 2, 2, 1, 0, 0), Generic},
    {Row(0x18, 2, 2, 1, 0, 0), Generic},
    {Row(0x19, 2, 2, 1, 0, 0), Generic},
    {Row(0x1A, 2, 2, 1, 0, 0), Generic},
    {Row(0x1B, 2, 2, 1, 0, 0), Generic},
    {Row(0x1C, 2, 2, 1, 0, 0), Generic},
    {Row(0x1D, 2, 2, 1, 0, 0), Generic},
    {Row(0x1E, 2, 2, 1, 0, 0), Generic},
    {Row(0x1F, 2, 2, 1, 0, 0), Generic},
    {Row(0x20, 2, 2, 1, 0, 0), Generic},
    {Row(0x21, 2, 2, 1, 0, 0), Generic},
    {Row(0x22, 2, 2, 1, 0, 0), Generic},
    {Row(0x23, 2, 2, 1, 0, 0), Generic},
    {Row(0x24, 2, 2, 1, 0, 0), Generic},
    {Row(0x25), Undefined},
    {Row(0x26, 2, 2, 1, 0, 0), Generic},
    {Row(0x27), Undefined},
    {Row(0x28, 2, 2, 1, 0, 0), Generic},
    {Row(0x29, 2, 2, 1, 0, 0), Generic},
    {Row(0x2A, 2, 2, 1, 0, 0), Generic},
    {Row(0x2B, 2, 2, 1, 0, 0), Generic},
    {Row(0x2C, 2, 2, 1, 0, 0), Generic},
    {Row(0x2D, 2, 2, 1, 0, 0), Generic},
    {Row(0x2E, 2, 2, 1, 0, 0), Generic},
    {Row(0x2F, 2, 2, 1, 0, 0), Generic},
    {Row(0x30, 1, 1, 0, 0, 0), Generic},
    {Row(0x31, 1, 1, 0, 0, 0), Generic},
    {Row(0x32, 1, 1, 0, 0, 0), Generic},
    {Row(0x33, 1, 1, 0, 0, 0), Generic},
    {Row(0x34, 1, 1, 0, 0, 0), Generic},
    {Row(0x35, 1, 1, 0, 0, 0), Generic},
    {Row(0x36), Undefined},
    {Row(0x37, 1, 1, 0, 0, 0), Generic},
    {Row(0x38, 3, 3, 2, 0, 0), Generic},
    {Row(0x39), Undefined},
    {Row(0x3A, 4, 4, 2, 0, 0), Generic},
    {Row(0x3B), Undefined},
    {Row(0x3C), Undefined},
    {Row(0x3D), Undefined},
    {Row(0x3E), Undefined},
    {Row(0x3F), Undefined},
    {Row(0x40, 2, 2, 1, 0, 0), Generic},
    {Row(0x41, 2, 2, 1, 0, 0), Generic},
    {Row(0x42, 2, 2, 1, 0, 0), Generic},
    {Row(0x43, 2, 2, 1, 0, 0), Generic},
    {Row(0x44, 2, 2, 1, 0, 0), Generic},
    {Row(0x45, 2, 2, 1, 0, 0), Generic},
    {Row(0x46, 2, 2, 1, 0, 0), Generic},
    {Row(0x47, 2, 2, 1, 0, 0), Generic},
    {Row(0x48, 2, 2, 1, 0, 0), Generic},
    {Row(0x49, 2, 2, 1, 0, 0), Generic},
    {Row(0x4A, 2, 2, 1, 0, 0), Generic},
    {Row(0x4B, 2, 2, 1, 0, 0), Generic},
    {Row(0x4C, 2, 2, 1, 0, 0), Generic},
    {Row(0x4D, 2, 2, 1, 0, 0), Generic},
    {Row(0x4E, 2, 2, 1, 0, 0), Generic},
    {Row(0x4F, 2, 2, 1, 0, 0), Generic},
    {Row(0x50, 2, 2, 1, 0, 0), Generic},
    {Row(0x51, 2, 2, 1, 0, 0), Generic},
    {Row(0x52, 2, 2, 1, 0, 0), Generic},
    {Row(0x53, 2, 2, 1, 0, 0), Generic},
    {Row(0x54, 2, 2, 1, 0, 0), Generic},
    {Row(0x55, 2, 2, 1, 0, 0), Generic},
    {Row(0x56, 2, 2, 1, 0, 0), Generic},
    {Row(0x57, 2, 2, 1, 0, 0), Generic},
    {Row(0x58, 2, 2, 1, 0, 0), Generic},
    {Row(0x59, 2, 2, 1, 0, 0), Generic},
    {Row(0x5A, 2, 2, 1, 0, 0), Generic},
    {Row(0x5B, 2, 2, 1, 0, 0), Generic},
    {Row(0x5C, 2, 2, 1, 0, 0), Generic},
    {Row(0x5D, 2, 2, 1, 0, 0), Generic},
    {Row(0x5E, 2, 2, 1, 0, 0), Generic},
    {Row(0x5F, 2, 2, 1, 0, 0), Generic},
    {Row(0x60, 2, 2, 1, 0, 0), Generic},
    {Row(0x61, 2, 2, 1, 0, 0), Generic},
    {Row(0x62, 2, 2, 1, 0, 0), Generic},
    {Row(0x63, 2, 2, 1, 0, 0), Generic},
    {Row(0x64, 2, 2, 1, 0, 0), Generic},
    {Row(0x65, 2, 2, 1, 0, 0), Generic},
    {Row(0x66, 2, 2, 1, 0, 0), Generic},
    {Row(0x67, 2, 2, 1, 0, 0), Generic},
    {Row(0x68, 2, 2, 1, 0, 0), Generic},
    {Row(0x69, 2, 2, 1, 0, 0), Generic},
    {Row(0x6A, 2, 2, 1, 0, 0), Generic},
    {Row(0x6B, 2, 2, 1, 0, 0), Generic},
    {Row(0x6C, 2, 2, 1, 0, 0), Generic},
    {Row(0x6D, 2, 2, 1, 0, 0), Generic},
    {Row(0x6E, 2, 2, 1, 0, 0), Generic},
    {Row(0x6F, 2, 2, 1, 0, 0), Generic},
    {Row(0x70, 3, 3, 1, 0, 0), Generic},
    {Row(0x71, 3, 3, 1, 0, 0), Generic},
    {Row(0x72, 3, 3, 1, 0, 0), Generic},
    {Row(0x73, 3, 3, 1, 0, 0), Generic},
    {Row(0x74, 2, 2, 1, 0, 0), Generic},
    {Row(0x75, 2, 2, 1, 0, 0), Generic},
    {Row(0x76, 2, 2, 1, 0, 0), Generic},
    {Row(0x77, 1, 1, 0, 0, 0), Generic},
    {Row(0x78), Choice0F78},
    {Row(0x79, 2, 2, 1, 0, 0), Generic},
    {Row(0x7A), Undefined},
    {Row(0x7B), Undefined},
    {Row(0x7C, 2, 2, 1, 0, 0), Generic},
    {Row(0x7D, 2, 2, 1, 0, 0), Generic},
    {Row(0x7E, 2, 2, 1, 0, 0), Generic},
    {Row(0x7F, 2, 2, 1, 0, 0), Generic},
    {Row(0x80, 5, 3, 0, 1, 0), Generic},
    {Row(0x81, 5, 3, 0, 1, 0), Generic},
    {Row(0x82, 5, 3, 0, 1, 0), Generic},
    {Row(0x83, 5, 3, 0, 1, 0), Generic},
    {Row(0x84, 5, 3, 0, 1, 0), Generic},
    {Row(0x85, 5, 3, 0, 1, 0), Generic},
    {Row(0x86, 5, 3, 0, 1, 0), Generic},
    {Row(0x87, 5, 3, 0, 1, 0), Generic},
    {Row(0x88, 5, 3, 0, 1, 0), Generic},
    {Row(0x89, 5, 3, 0, 1, 0), Generic},
    {Row(0x8A, 5, 3, 0, 1, 0), Generic},
    {Row(0x8B, 5, 3, 0, 1, 0), Generic},
    {Row(0x8C, 5, 3, 0, 1, 0), Generic},
    {Row(0x8D, 5, 3, 0, 1, 0), Generic},
    {Row(0x8E, 5, 3, 0, 1, 0), Generic},
    {Row(0x8F, 5, 3, 0, 1, 0), Generic},
    {Row(0x90, 2, 2, 1, 0, 0), Generic},
    {Row(0x91, 2, 2, 1, 0, 0), Generic},
    {Row(0x92, 2, 2, 1, 0, 0), Generic},
    {Row(0x93, 2, 2, 1, 0, 0), Generic},
    {Row(0x94, 2, 2, 1, 0, 0), Generic},
    {Row(0x95, 2, 2, 1, 0, 0), Generic},
    {Row(0x96, 2, 2, 1, 0, 0), Generic},
    {Row(0x97, 2, 2, 1, 0, 0), Generic},
    {Row(0x98, 2, 2, 1, 0, 0), Generic},
    {Row(0x99, 2, 2, 1, 0, 0), Generic},
    {Row(0x9A, 2, 2, 1, 0, 0), Generic},
    {Row(0x9B, 2, 2, 1, 0, 0), Generic},
    {Row(0x9C, 2, 2, 1, 0, 0), Generic},
    {Row(0x9D, 2, 2, 1, 0, 0), Generic},
    {Row(0x9E, 2, 2, 1, 0, 0), Generic},
    {Row(0x9F, 2, 2, 1, 0, 0), Generic},
    {Row(0xA0, 1, 1, 0, 0, 0), Generic},
    {Row(0xA1, 1, 1, 0, 0, 0), Generic},
    {Row(0xA2, 1, 1, 0, 0, 0), Generic},
    {Row(0xA3, 2, 2, 1, 0, 0), Generic},
    {Row(0xA4, 3, 3, 1, 0, 0), Generic},
    {Row(0xA5, 2, 2, 1, 0, 0), Generic},
    {Row(0xA6, 2, 2, 1, 0, 0), Generic},
    {Row(0xA7, 2, 2, 1, 0, 0), Generic},
    {Row(0xA8, 1, 1, 0, 0, 0), Generic},
    {Row(0xA9, 1, 1, 0, 0, 0), Generic},
    {Row(0xAA, 1, 1, 0, 0, 0), Generic},
    {Row(0xAB, 2, 2, 1, 0, 0), Generic},
    {Row(0xAC, 3, 3, 1, 0, 0), Generic},
    {Row(0xAD, 2, 2, 1, 0, 0), Generic},
    {Row(0xAE, 2, 2, 1, 0, 0), Generic},
    {Row(0xAF, 2, 2, 1, 0, 0), Generic},
    {Row(0xB0, 2, 2, 1, 0, 0), Generic},
    {Row(0xB1, 2, 2, 1, 0, 0), Generic},
    {Row(0xB2, 2, 2, 1, 0, 0), Generic},
    {Row(0xB3, 2, 2, 1, 0, 0), Generic},
    {Row(0xB4, 2, 2, 1, 0, 0), Generic},
    {Row(0xB5, 2, 2, 1, 0, 0), Generic},
    {Row(0xB6, 2, 2, 1, 0, 0), Generic},
    {Row(0xB7, 2, 2, 1, 0, 0), Generic},
    {Row(0xB8), Choice0FB8},
    {Row(0xB9), Undefined},
    {Row(0xBA, 3, 3, 1, 0, 0), Generic},
    {Row(0xBB, 2, 2, 1, 0, 0), Generic},
    {Row(0xBC, 2, 2, 1, 0, 0), Generic},
    {Row(0xBD, 2, 2, 1, 0, 0), Generic},
    {Row(0xBE, 2, 2, 1, 0, 0), Generic},
    {Row(0xBF, 2, 2, 1, 0, 0), Generic},
    {Row(0xC0, 2, 2, 1, 0, 0), Generic},
    {Row(0xC1, 2, 2, 1, 0, 0), Generic},
    {Row(0xC2, 3, 3, 1, 0, 0), Generic},
    {Row(0xC3, 2, 2, 1, 0, 0), Generic},
    {Row(0xC4, 3, 3, 1, 0, 0), Generic},
    {Row(0xC5, 3, 3, 1, 0, 0), Generic},
    {Row(0xC6, 3, 3, 1, 0, 0), Generic},
    {Row(0xC7, 2, 2, 1, 0, 0), Generic},
    {Row(0xC8, 1, 1, 0, 0, 0), Generic},
    {Row(0xC9, 1, 1, 0, 0, 0), Generic},
    {Row(0xCA, 1, 1, 0, 0, 0), Generic},
    {Row(0xCB, 1, 1, 0, 0, 0), Generic},
    {Row(0xCC, 1, 1, 0, 0, 0), Generic},
    {Row(0xCD, 1, 1, 0, 0, 0), Generic},
    {Row(0xCE, 1, 1, 0, 0, 0), Generic},
    {Row(0xCF, 1, 1, 0, 0, 0), Generic},
    {Row(0xD0, 2, 2, 1, 0, 0), Generic},
    {Row(0xD1, 2, 2, 1, 0, 0), Generic},
    {Row(0xD2, 2, 2, 1, 0, 0), Generic},
    {Row(0xD3, 2, 2, 1, 0, 0), Generic},
    {Row(0xD4, 2, 2, 1, 0, 0), Generic},
    {Row(0xD5, 2, 2, 1, 0, 0), Generic},
    {Row(0xD6, 2, 2, 1, 0, 0), Generic},
    {Row(0xD7, 2, 2, 1, 0, 0), Generic},
    {Row(0xD8, 2, 2, 1, 0, 0), Generic},
    {Row(0xD9, 2, 2, 1, 0, 0), Generic},
    {Row(0xDA, 2, 2, 1, 0, 0), Generic},
    {Row(0xDB, 2, 2, 1, 0, 0), Generic},
    {Row(0xDC, 2, 2, 1, 0, 0), Generic},
    {Row(0xDD, 2, 2, 1, 0, 0), Generic},
    {Row(0xDE, 2, 2, 1, 0, 0), Generic},
    {Row(0xDF, 2, 2, 1, 0, 0), Generic},
    {Row(0xE0, 2, 2, 1, 0, 0), Generic},
    {Row(0xE1, 2, 2, 1, 0, 0), Generic},
    {Row(0xE2, 2, 2, 1, 0, 0), Generic},
    {Row(0xE3, 2, 2, 1, 0, 0), Generic},
    {Row(0xE4, 2, 2, 1, 0, 0), Generic},
    {Row(0xE5, 2, 2, 1, 0, 0), Generic},
    {Row(0xE6, 2, 2, 1, 0, 0), Generic},
    {Row(0xE7, 2, 2, 1, 0, 0), Generic},
    {Row(0xE8, 2, 2, 1, 0, 0), Generic},
    {Row(0xE9, 2, 2, 1, 0, 0), Generic},
    {Row(0xEA, 2, 2, 1, 0, 0), Generic},
    {Row(0xEB, 2, 2, 1, 0, 0), Generic},
    {Row(0xEC, 2, 2, 1, 0, 0), Generic},
    {Row(0xED, 2, 2, 1, 0, 0), Generic},
    {Row(0xEE, 2, 2, 1, 0, 0), Generic},
    {Row(0xEF, 2, 2, 1, 0, 0), Generic},
    {Row(0xF0, 2, 2, 1, 0, 0), Generic},
    {Row(0xF1, 2, 2, 1, 0, 0), Generic},
    {Row(0xF2, 2, 2, 1, 0, 0), Generic},
    {Row(0xF3, 2, 2, 1, 0, 0), Generic},
    {Row(0xF4, 2, 2, 1, 0, 0), Generic},
    {Row(0xF5, 2, 2, 1, 0, 0), Generic},
    {Row(0xF6, 2, 2, 1, 0, 0), Generic},
    {Row(0xF7, 2, 2, 1, 0, 0), Generic},
    {Row(0xF8, 2, 2, 1, 0, 0), Generic},
    {Row(0xF9, 2, 2, 1, 0, 0), Generic},
    {Row(0xFA, 2, 2, 1, 0, 0), Generic},
    {Row(0xFB, 2, 2, 1, 0, 0), Generic},
    {Row(0xFC, 2, 2, 1, 0, 0), Generic},
    {Row(0xFD, 2, 2, 1, 0, 0), Generic},
    {Row(0xFE, 2, 2, 1, 0, 0), Generic},
    {Row(0xFF), Undefined},
};

constexpr bool RowsMatchTheirOpcodes(const OpcodeRow (&table)[256]) {
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (OpcodeOf(table[opcode].descriptor) != opcode) return false;
    }
    return true;
}
static_assert(RowsMatchTheirOpcodes(ONE_BYTE_TABLE) && RowsMatchTheirOpcodes(TWO_BYTE_TABLE));

// Rows that the handlers choose for themselves.
constexpr uint32_t PREFIXED_SHORT_JUMP = Row(0xEB, 2, 2, 0, 1, NOT_WIDENED);
constexpr uint32_t TEST_BYTE_IMMEDIATE = Row(0xF6, 3, 3, 1);
constexpr uint32_t TEST_WORD_IMMEDIATE = Row(0xF7, 6, 4, 1);
constexpr uint32_t GROUP3_NO_IMMEDIATE = Row(0xF6, 2, 2, 1);
constexpr uint32_t LEGACY_WITH_MODRM = Row(0x00, 2, 2, 1);
constexpr uint32_t VEX_MAP_0F38 = Row(0x00, 2, 2, 1);
constexpr uint32_t VEX_MAP_0F3A = Row(0x00, 3, 3, 1);
constexpr uint32_t XOP_MAP_8 = Row(0x8F, 6, 6, 4);
constexpr uint32_t XOP_MAP_9 = Row(0x8F, 5, 5, 4);
constexpr uint32_t XOP_MAP_10 = Row(0x8F, 9, 9, 4);
constexpr uint32_t EXTRQ_INSERTQ_IMMEDIATE = Row(0x78, 4, 4, 0);
constexpr uint32_t VMREAD = Row(0x78, 2, 2, 1);
constexpr uint32_t POPCNT = Row(0xB8, 2, 2, 1);
constexpr uint32_t JMPE = Row(0xB8, 5, 3, 0);

const uint8_t* Dispatch(const OpcodeRow* table, Decoder& decoder, uint8_t* destination,
                        const uint8_t* source) {
    const OpcodeRow& row = table[*source];
    return row.handler(decoder, row.descriptor, destination, source);
}

int64_t Distance(const uint8_t* from, const uint8_t* to) {
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(to)) -
           static_cast<int64_t>(reinterpret_cast<uintptr_t>(from));
}

template <typename Integer>
Integer ReadAt(const uint8_t* at) {
    Integer value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename Integer>
void WriteAt(uint8_t* at, Integer value) {
    std::memcpy(at, &value, sizeof value);
}

// Moves a relative displacement of `width` bytes at `field` (already copied) from `source` to
// `destination`. Returns whether the corrected value still fits the field.
bool CorrectDisplacement(uint8_t* field, uint32_t width, int64_t moved) {
    switch (width) {
    case 1: {
        const int64_t value = ReadAt<int8_t>(field) - moved;
        WriteAt(field, static_cast<uint8_t>(value));
        return value >= INT8_MIN && value <= INT8_MAX;
    }
    case 2: {
        const int64_t value = ReadAt<int16_t>(field) - moved;
        WriteAt(field, static_cast<uint16_t>(value));
        return value >= INT16_MIN && value <= INT16_MAX;
    }
    default: {
        // Wraps like the processor's own address arithmetic.
        const int64_t value = ReadAt<int32_t>(field) - moved;
        WriteAt(field, static_cast<uint32_t>(value));
        return true;
    }
    }
}

const uint8_t* Generic(Decoder& decoder, uint32_t row, uint8_t* destination, const uint8_t* source) {
    const bool overridden =
        (FlagsOf(row) & LENGTH_BY_ADDRESS_SIZE) ? decoder.addressSize : decoder.operandSize;
    std::ptrdiff_t length = overridden ? OverrideLengthOf(row) : LengthOf(row);
    if (!decoder.Fits(source, length)) return Undefined(decoder, row, destination, source);
    if (const uint32_t modrmAt = ModrmOf(row); modrmAt != 0) {
        const uint8_t modrm = source[modrmAt];
        length += MODRM_TABLE[modrm];
        if (!decoder.Fits(source, length)) return Undefined(decoder, row, destination, source);
        if ((modrm & 0xC7) == 0x04 && (source[modrmAt + 1] & 7) == 5) {
            length += 4;
            if (!decoder.Fits(source, length)) return Undefined(decoder, row, destination, source);
        }
    }
    std::memcpy(destination, source, static_cast<std::size_t>(length));
    if (const uint32_t displacementAt = DisplacementOf(row); displacementAt != 0) {
        const uint32_t width = static_cast<uint32_t>(length) - displacementAt;
        if (!CorrectDisplacement(destination + displacementAt, width, Distance(source, destination))) {
            decoder.growth = width == 1 ? 3 : 2;
            decoder.displacementOverflow = true;
        }
    }
    if (FlagsOf(row) & NOT_WIDENED) decoder.growth = -decoder.growth;
    return source + length;
}

// A short jump cannot reach its destination from the trampoline: it becomes its 32-bit form.
// Under the operand-size override that form would be a 16-bit branch, which cuts the instruction
// pointer to 16 bits: such a jump keeps its 8-bit displacement, like a loop.
const uint8_t* ShortJump(Decoder& decoder, uint32_t row, uint8_t* destination, const uint8_t* source) {
    if (!decoder.Fits(source, 2)) return Undefined(decoder, row, destination, source);
    if (decoder.operandSize) return Generic(decoder, PREFIXED_SHORT_JUMP, destination, source);
    const int64_t offset = static_cast<int8_t>(source[1]) - Distance(source, destination);
    if (source[0] == 0xEB) {
        destination[0] = 0xE9;
        WriteAt(destination + 1, static_cast<uint32_t>(offset - 3));
        decoder.growth = 3;
    } else {
        destination[0] = 0x0F;
        destination[1] = static_cast<uint8_t>(0x80 | (source[0] & 0x0F));
        WriteAt(destination + 2, static_cast<uint32_t>(offset - 4));
        decoder.growth = 4;
    }
    return source + 2;
}

const uint8_t* Escape(Decoder& decoder, uint32_t row, uint8_t* destination, const uint8_t* source) {
    if (!decoder.Fits(source, 2)) return Undefined(decoder, row, destination, source);
    destination[0] = source[0];
    return Dispatch(TWO_BYTE_TABLE, decoder, destination + 1, source + 1);
}

// Prefixes are copied and the instruction they precede follows, so that runs of them accumulate.
const uint8_t* CopyPrefix(Decoder& decoder, uint32_t row, uint8_t* destination, const uint8_t* source) {
    if (!decoder.Fits(source, 2)) return Undefined(decoder, row, destination, source);
    destination[0] = source[0];
    return Dispatch(ONE_BYTE_TABLE, decoder, destination + 1, source + 1);
}

const uint8_t* SegmentPrefix(Decoder& decoder, uint32_t row, uint8_t* destination, const uint8_t* source) {
    return CopyPrefix(decoder, row, destination, source);
}

const uint8_t* PlainPrefix(Decoder& decoder, uint32_t row, uint8_t* destination, const uint8_t* source) {
    return CopyPrefix(decoder, row, destination, source);
}

const uint8_t* OperandSizePrefix(Decoder& decoder, uint32_t row, uint8_t* destination,
                                 const uint8_t* source) {
    decoder.operandSize = true;
    return CopyPrefix(decoder, row, destination, source);
}

const uint8_t* AddressSizePrefix(Decoder& decoder, uint32_t row, uint8_t* destination,
                                 const uint8_t* source) {
    decoder.addressSize = true;
    return CopyPrefix(decoder, row, destination, source);
}

const uint8_t* RepeatNotEqualPrefix(Decoder& decoder, uint32_t row, uint8_t* destination,
                                    const uint8_t* source) {
    decoder.repeatNotEqual = true;
    return CopyPrefix(decoder, row, destination, source);
}

const uint8_t* RepeatPrefix(Decoder& decoder, uint32_t row, uint8_t* destination, const uint8_t* source) {
    decoder.repeat = true;
    return CopyPrefix(decoder, row, destination, source);
}

// F6/F7: TEST carries an immediate; the processor runs reg 1 as TEST too.
const uint8_t* Group3(Decoder& decoder, uint32_t row, uint8_t* destination, const uint8_t* source) {
    if (!decoder.Fits(source, 2)) return Undefined(decoder, row, destination, source);
    if ((source[1] >> 3 & 7) > 1) return Generic(decoder, GROUP3_NO_IMMEDIATE, destination, source);
    return Generic(decoder, source[0] == 0xF6 ? TEST_BYTE_IMMEDIATE : TEST_WORD_IMMEDIATE, destination,
                   source);
}

// The instruction after a VEX or EVEX prefix, by its opcode map.
const uint8_t* MappedOpcode(Decoder& decoder, uint8_t map, uint8_t* destination, const uint8_t* source) {
    switch (map) {
    case 1:
        return Dispatch(TWO_BYTE_TABLE, decoder, destination, source);
    case 2:
        return Generic(decoder, VEX_MAP_0F38, destination, source);
    case 3:
        return Generic(decoder, VEX_MAP_0F3A, destination, source);
    default:
        return Undefined(decoder, 0, destination, source);
    }
}

// C4/C5 with a register ModR/M form are VEX prefixes in 32-bit code; otherwise LES/LDS.
const uint8_t* VexOrLegacy(Decoder& decoder, uint32_t row, uint8_t* destination, const uint8_t* source) {
    if (!decoder.Fits(source, 2)) return Undefined(decoder, row, destination, source);
    if (source[1] < 0xC0) return Generic(decoder, LEGACY_WITH_MODRM, destination, source);
    if (source[0] == 0xC5) {
        if (!decoder.Fits(source, 3)) return Undefined(decoder, row, destination, source);
        std::memcpy(destination, source, 2);
        decoder.TakeImpliedPrefix(source[1]);
        return Dispatch(TWO_BYTE_TABLE, decoder, destination + 2, source + 2);
    }
    if (!decoder.Fits(source, 4)) return Undefined(decoder, row, destination, source);
    std::memcpy(destination, source, 3);
    decoder.TakeImpliedPrefix(source[2]);
    return MappedOpcode(decoder, source[1] & 0x1F, destination + 3, source + 3);
}

// 62 with a register ModR/M form and the fixed EVEX bits set is an EVEX prefix; otherwise BOUND.
const uint8_t* EvexOrLegacy(Decoder& decoder, uint32_t row, uint8_t* destination, const uint8_t* source) {
    if (!decoder.Fits(source, 2)) return Undefined(decoder, row, destination, source);
    if (source[1] < 0xC0) return Generic(decoder, LEGACY_WITH_MODRM, destination, source);
    if ((source[1] & 0x0C) != 0 || !decoder.Fits(source, 3) || (source[2] & 0x04) == 0) {
        return Undefined(decoder, row, destination, source);
    }
    if (!decoder.Fits(source, 5)) return Undefined(decoder, row, destination, source);
    std::memcpy(destination, source, 4);
    decoder.TakeImpliedPrefix(source[2]);
    return MappedOpcode(decoder, source[1] & 0x03, destination + 4, source + 4);
}

// 8F with reg 0 is POP r/m; the XOP maps use the reg values POP leaves free.
const uint8_t* XopOrLegacy(Decoder& decoder, uint32_t row, uint8_t* destination, const uint8_t* source) {
    if (!decoder.Fits(source, 2)) return Undefined(decoder, row, destination, source);
    switch (source[1] & 0x1F) {
    case 8:
        return Generic(decoder, XOP_MAP_8, destination, source);
    case 9:
        return Generic(decoder, XOP_MAP_9, destination, source);
    case 10:
        return Generic(decoder, XOP_MAP_10, destination, source);
    default:
        return Generic(decoder, LEGACY_WITH_MODRM, destination, source);
    }
}

// 66/F2 0F 78 are EXTRQ/INSERTQ with two immediates; plain 0F 78 is VMREAD.
const uint8_t* Choice0F78(Decoder& decoder, uint32_t, uint8_t* destination, const uint8_t* source) {
    const bool immediates = decoder.operandSize || decoder.repeatNotEqual;
    return Generic(decoder, immediates ? EXTRQ_INSERTQ_IMMEDIATE : VMREAD, destination, source);
}

// F3 0F B8 is POPCNT; plain 0F B8 is JMPE with an immediate.
const uint8_t* Choice0FB8(Decoder& decoder, uint32_t, uint8_t* destination, const uint8_t* source) {
    return Generic(decoder, decoder.repeat ? POPCNT : JMPE, destination, source);
}

// Nothing more is copied; the byte's place in the destination keeps whatever fills it.
const uint8_t* Undefined(Decoder&, uint32_t, uint8_t*, const uint8_t* source) { return source + 1; }

} // namespace

RelocationResult RelocateInstruction(uint8_t* destination, const uint8_t* source, std::size_t readable) {
    if (source == nullptr) return {nullptr, 0};
    if (readable == 0) return {source, 0, false, true};
    Decoder decoder{source, readable};
    const uint8_t* next = Dispatch(ONE_BYTE_TABLE, decoder, destination, source);
    return {next, decoder.growth, decoder.displacementOverflow, decoder.beyondReadable};
}

#include "hooking/instruction_relocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Source and destination live in one block, so that their distance is exact in any build.
class Arena {
  public:
    static constexpr std::size_t SOURCE_OFFSET = 0x18000;
    explicit Arena(std::ptrdiff_t distance) : memory_(0x30000, 0xAA), distance_(distance) {}
    uint8_t* Source() { return memory_.data() + SOURCE_OFFSET; }
    uint8_t* Destination() { return Source() + distance_; }

  private:
    std::vector<uint8_t> memory_;
    std::ptrdiff_t distance_;
};

Bytes Le32(int64_t value) {
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct Case {
    std::string name;
    Bytes source;
    std::ptrdiff_t distance; // destination minus source
    int length;              // bytes taken from the source
    int32_t growth;
    Bytes copy; // what the destination must hold; empty = the instruction as it was
    bool overflow = false;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class RelocationCase : public testing::TestWithParam<Case> {};

TEST_P(RelocationCase, CopiesAndCorrects) {
    const Case& c = GetParam();
    Arena arena(c.distance);
    std::copy(c.source.begin(), c.source.end(), arena.Source());
    const RelocationResult result = RelocateInstruction(arena.Destination(), arena.Source());
    EXPECT_EQ(result.nextSource - arena.Source(), c.length);
    EXPECT_EQ(result.growth, c.growth);
    EXPECT_EQ(result.displacementOverflow, c.overflow);
    const Bytes expected = c.copy.empty() ? Bytes(c.source.begin(), c.source.begin() + c.length) : c.copy;
    const Bytes written(arena.Destination(), arena.Destination() + expected.size());
    EXPECT_EQ(written, expected);
    // Nothing beyond the copy is touched.
    EXPECT_EQ(arena.Destination()[expected.size()], 0xAA);
}

// Allowed to read only the first bytes of the instruction, the relocator either says that it
// needs more or gives the result it gives with every byte, whatever lies past the limit.
TEST_P(RelocationCase, UsesNoByteBeyondTheReadableOnes) {
    const Case& c = GetParam();
    Arena whole(c.distance);
    std::copy(c.source.begin(), c.source.end(), whole.Source());
    const RelocationResult expected = RelocateInstruction(whole.Destination(), whole.Source());
    const Bytes expectedCopy(whole.Destination(), whole.Destination() + MAX_RELOCATED_LENGTH);
    for (std::size_t readable = 0; readable <= c.source.size(); ++readable) {
        SCOPED_TRACE(readable);
        Arena cut(c.distance);
        std::copy(c.source.begin(), c.source.begin() + static_cast<std::ptrdiff_t>(readable), cut.Source());
        std::fill(cut.Source() + readable, cut.Source() + MAX_INSTRUCTION_LENGTH, 0x55);
        const RelocationResult result = RelocateInstruction(cut.Destination(), cut.Source(), readable);
        if (result.beyondReadable) {
            EXPECT_LT(readable, c.source.size()) << "all of its bytes must be enough";
            continue;
        }
        EXPECT_EQ(result.nextSource - cut.Source(), expected.nextSource - whole.Source());
        EXPECT_EQ(result.growth, expected.growth);
        EXPECT_EQ(result.displacementOverflow, expected.displacementOverflow);
        EXPECT_EQ(Bytes(cut.Destination(), cut.Destination() + MAX_RELOCATED_LENGTH), expectedCopy);
    }
}

constexpr std::ptrdiff_t FAR = 0x12340;
constexpr std::ptrdiff_t NEAR = 0x40;

INSTANTIATE_TEST_SUITE_P(
    Encodings, RelocationCase,
    testing::Values(
        Case{"MovRegisterForm", {0x8B, 0xFF}, FAR, 2, 0, {}}, Case{"PushEbp", {0x55}, FAR, 1, 0, {}},
        Case{"ModrmDisp8", {0x8B, 0x45, 0x08}, FAR, 3, 0, {}},
        Case{"SibBaseEsp", {0x8B, 0x04, 0x24}, FAR, 3, 0, {}},
        Case{"SibBase101", {0x8B, 0x04, 0x25, 1, 2, 3, 4}, FAR, 7, 0, {}},
        Case{"SibBase101WithDisp8Form", {0x8B, 0x44, 0x25, 0x08}, FAR, 4, 0, {}},
        Case{"SibDisp32", {0x8B, 0x84, 0x24, 1, 2, 3, 4}, FAR, 7, 0, {}},
        Case{"AbsoluteDisp32", {0x8B, 0x05, 1, 2, 3, 4}, FAR, 6, 0, {}},
        Case{"ModrmDisp32", {0x8B, 0x80, 1, 2, 3, 4}, FAR, 6, 0, {}},
        Case{"OperandSizeImmediate", {0x66, 0xB8, 0x34, 0x12}, FAR, 4, 0, {}},
        Case{"Immediate32", {0xB8, 1, 2, 3, 4}, FAR, 5, 0, {}},
        Case{"LockPrefixAndEscape", {0xF0, 0x0F, 0xB1, 0x0A}, FAR, 4, 0, {}},
        Case{"SegmentMoffs", {0x64, 0xA1, 0x30, 0, 0, 0}, FAR, 6, 0, {}},
        Case{"AddressSizeMoffs", {0x67, 0xA1, 0x34, 0x12}, FAR, 4, 0, {}},
        Case{"OperandSizeDoesNotShortenMoffs", {0x66, 0xA1, 1, 2, 3, 4}, FAR, 6, 0, {}},
        Case{"ImulImmediate32", {0x69, 0xC0, 1, 2, 3, 4}, FAR, 6, 0, {}},
        Case{"MovImmediateToMemory", {0xC7, 0x45, 0xFC, 1, 2, 3, 4}, FAR, 7, 0, {}},
        Case{"OperandSizeMovImmediateToMemory", {0x66, 0xC7, 0x45, 0xFC, 1, 2}, FAR, 6, 0, {}},
        Case{"Enter", {0xC8, 0x10, 0x00, 0x00}, FAR, 4, 0, {}},
        Case{"ReturnImmediate", {0xC2, 0x08, 0x00}, FAR, 3, 0, {}},
        Case{"FarCall", {0x9A, 1, 2, 3, 4, 5, 6}, FAR, 7, 0, {}},
        Case{"RepeatReturn", {0xF3, 0xC3}, FAR, 2, 0, {}},
        Case{"TestByteImmediate", {0xF6, 0x45, 0x08, 0x01}, FAR, 4, 0, {}},
        Case{"TestWordImmediate", {0xF7, 0xC1, 1, 2, 3, 4}, FAR, 6, 0, {}},
        Case{"TestOperandSizeImmediate", {0x66, 0xF7, 0xC1, 1, 2}, FAR, 5, 0, {}},
        // reg 1 runs as TEST and takes the immediate too.
        Case{"TestReg1ByteImmediate", {0xF6, 0xC8, 0x12}, FAR, 3, 0, {}},
        Case{"TestReg1ByteImmediateDisp8", {0xF6, 0x48, 0x08, 0x12}, FAR, 4, 0, {}},
        Case{"TestReg1WordImmediate", {0xF7, 0xC9, 1, 2, 3, 4}, FAR, 6, 0, {}},
        Case{"TestReg1OperandSizeImmediate", {0x66, 0xF7, 0xC9, 1, 2}, FAR, 5, 0, {}},
        Case{"Group3WithoutImmediate", {0xF7, 0xD8}, FAR, 2, 0, {}},
        Case{"Group3WithoutImmediateDisp8", {0xF6, 0x5D, 0x08}, FAR, 3, 0, {}},
        Case{"ThreeDNow", {0x0F, 0x0F, 0xC1, 0xB4}, FAR, 4, 0, {}},
        Case{"Map0F38", {0x66, 0x0F, 0x38, 0x00, 0xC1}, FAR, 5, 0, {}},
        Case{"Map0F3A", {0x66, 0x0F, 0x3A, 0x0F, 0xC1, 0x08}, FAR, 6, 0, {}},
        Case{"MultiByteNop", {0x0F, 0x1F, 0x84, 0x00, 0, 0, 0, 0}, FAR, 8, 0, {}},
        Case{"ShiftImmediate", {0xC1, 0xE0, 0x04}, FAR, 3, 0, {}},
        Case{"Vex2", {0xC5, 0xF8, 0x77}, FAR, 3, 0, {}},
        Case{"Vex2WithModrm", {0xC5, 0xF9, 0x6F, 0x45, 0x08}, FAR, 5, 0, {}},
        Case{"Vex3Map0F38", {0xC4, 0xE2, 0x79, 0x18, 0x05, 1, 2, 3, 4}, FAR, 9, 0, {}},
        Case{"Vex3Map0F3A", {0xC4, 0xE3, 0x79, 0x17, 0xC0, 0x01}, FAR, 6, 0, {}},
        Case{"Vex3Map0F", {0xC4, 0xE1, 0x78, 0x28, 0xC1}, FAR, 5, 0, {}},
        Case{"LesIsNotVex", {0xC4, 0x45, 0x08}, FAR, 3, 0, {}},
        Case{"Evex", {0x62, 0xF1, 0x7C, 0x48, 0x28, 0xC1}, FAR, 6, 0, {}},
        Case{"EvexMap0F38Disp8", {0x62, 0xF2, 0x7D, 0x48, 0x18, 0x45, 0x01}, FAR, 7, 0, {}},
        Case{"BoundIsNotEvex", {0x62, 0x45, 0x08}, FAR, 3, 0, {}},
        Case{"PopMemory", {0x8F, 0x45, 0x08}, FAR, 3, 0, {}},
        Case{"PopRegisterForm", {0x8F, 0xC0}, FAR, 2, 0, {}},
        Case{"XopMap8", {0x8F, 0xE8, 0x78, 0xC2, 0xC1, 0x05}, FAR, 6, 0, {}},
        Case{"XopMap9", {0x8F, 0xE9, 0x78, 0x81, 0xC1}, FAR, 5, 0, {}},
        Case{"XopMap10", {0x8F, 0xEA, 0x78, 0x10, 0xC1, 1, 2, 3, 4}, FAR, 9, 0, {}},
        Case{"Vmread", {0x0F, 0x78, 0xC1}, FAR, 3, 0, {}},
        Case{"Extrq", {0x66, 0x0F, 0x78, 0xC1, 0x05, 0x06}, FAR, 6, 0, {}},
        Case{"Insertq", {0xF2, 0x0F, 0x78, 0xC1, 0x05, 0x06}, FAR, 6, 0, {}},
        Case{"Popcnt", {0xF3, 0x0F, 0xB8, 0xC1}, FAR, 4, 0, {}},
        Case{"Jmpe", {0x0F, 0xB8, 1, 2, 3, 4}, FAR, 6, 0, {}},
        Case{"JmpeOperandSize", {0x66, 0x0F, 0xB8, 1, 2}, FAR, 5, 0, {}},
        // Relative operands.
        Case{"CallCorrected", {0xE8, 0x10, 0, 0, 0}, FAR, 5, 0, Join({{0xE8}, Le32(0x10 - FAR)})},
        Case{"JumpCorrectedBackward",
             {0xE9, 0xF0, 0xFF, 0xFF, 0xFF},
             -FAR,
             5,
             0,
             Join({{0xE9}, Le32(-0x10 + FAR)})},
        Case{"NearConditionalCorrected",
             {0x0F, 0x85, 0x10, 0, 0, 0},
             FAR,
             6,
             0,
             Join({{0x0F, 0x85}, Le32(0x10 - FAR)})},
        Case{"ShortJumpWidened", {0xEB, 0x10}, FAR, 2, 3, Join({{0xE9}, Le32(0x10 - FAR - 3)})},
        Case{"ShortJumpBackwardWidened", {0xEB, 0xF0}, -FAR, 2, 3, Join({{0xE9}, Le32(-0x10 + FAR - 3)})},
        Case{"ConditionalShortJumpWidened",
             {0x74, 0x10},
             FAR,
             2,
             4,
             Join({{0x0F, 0x84}, Le32(0x10 - FAR - 4)})},
        Case{"JoWidened", {0x70, 0x7F}, FAR, 2, 4, Join({{0x0F, 0x80}, Le32(0x7F - FAR - 4)})},
        Case{"BranchHintedShortJump",
             {0x3E, 0x7F, 0x10},
             FAR,
             3,
             4,
             Join({{0x3E, 0x0F, 0x8F}, Le32(0x10 - FAR - 4)})},
        // Under the operand-size override a widened short jump would be a 16-bit branch: it keeps
        // its 8-bit displacement, which reaches only from nearby.
        Case{"OperandSizeShortJumpOutOfReach",
             {0x66, 0xEB, 0x10},
             FAR,
             3,
             -3,
             {0x66, 0xEB, static_cast<uint8_t>(0x10 - FAR)},
             true},
        Case{"OperandSizeConditionalShortJumpOutOfReach",
             {0x2E, 0x66, 0x74, 0x10},
             FAR,
             4,
             -3,
             {0x2E, 0x66, 0x74, static_cast<uint8_t>(0x10 - FAR)},
             true},
        Case{"OperandSizeShortJumpInReach", {0x66, 0x7F, 0x10}, NEAR, 3, 0, {0x66, 0x7F, 0xD0}},
        Case{"LoopStillInReach", {0xE2, 0x10}, NEAR, 2, 0, {0xE2, 0xD0}},
        Case{"LoopOutOfReach", {0xE2, 0x10}, FAR, 2, -3, {0xE2, static_cast<uint8_t>(0x10 - FAR)}, true},
        Case{"JecxzOutOfReach", {0xE3, 0x00}, 0x100, 2, -3, {0xE3, 0x00}, true},
        Case{"Rel16CallOutOfReach",
             {0x66, 0xE8, 0x10, 0x00},
             FAR,
             4,
             2,
             {0x66, 0xE8, static_cast<uint8_t>(0x10 - FAR), static_cast<uint8_t>((0x10 - FAR) >> 8)},
             true},
        Case{"Rel16ConditionalInReach",
             {0x66, 0x0F, 0x84, 0x10, 0x00},
             NEAR,
             5,
             0,
             {0x66, 0x0F, 0x84, 0xD0, 0xFF}},
        // Undefined opcodes: the bytes before them are copied, the opcode is not.
        Case{"UndefinedOneByte", {0xD6}, FAR, 1, 0, Bytes{0xAA}},
        Case{"UndefinedTwoByte", {0x0F, 0xFF, 0x00}, FAR, 2, 0, Bytes{0x0F, 0xAA}},
        Case{"UndefinedVexMap", {0xC4, 0xE4, 0x79, 0x10, 0xC0}, FAR, 4, 0, Bytes{0xC4, 0xE4, 0x79, 0xAA}},
        Case{"EvexWithoutFixedBit", {0x62, 0xF1, 0x78, 0x48}, FAR, 1, 0, Bytes{0xAA}},
        Case{"PrefixedUndefined", {0x66, 0xD6}, FAR, 2, 0, Bytes{0x66, 0xAA}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Relocation, NullSourceGivesNoNextSource) {
    uint8_t destination[MAX_RELOCATED_LENGTH];
    const RelocationResult result = RelocateInstruction(destination, nullptr);
    EXPECT_EQ(result.nextSource, nullptr);
    EXPECT_EQ(result.growth, 0);
}

// Whether the destination holds `copied` and nothing else.
::testing::AssertionResult HoldsOnly(const Bytes& destination, const Bytes& copied) {
    Bytes expected(destination.size(), 0xAA);
    std::copy(copied.begin(), copied.end(), expected.begin());
    if (destination == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the destination holds other bytes";
}

// Prefixes accumulate up to the architectural limit of 15 bytes. A longer run is undefined at its
// fifteenth byte: fourteen prefixes are copied, the fifteenth byte is not, and the next
// instruction would start after it.
TEST(Relocation, PrefixRunsPastFifteenBytesAreUndefined) {
    for (int prefixes = 1; prefixes <= 40; ++prefixes) {
        SCOPED_TRACE(prefixes);
        Bytes source(static_cast<std::size_t>(prefixes), 0x66);
        source.push_back(0x90);
        // Exactly sized, so that a read past the limit is a sanitizer error natively.
        const Bytes window(source.begin(), source.begin() + std::min<std::size_t>(source.size(), 15));
        std::vector<uint8_t> readable(window);
        Bytes destination(MAX_RELOCATED_LENGTH + 8, 0xAA);
        const RelocationResult result = RelocateInstruction(destination.data(), readable.data());
        const auto length = result.nextSource - readable.data();
        EXPECT_EQ(result.growth, 0);
        EXPECT_FALSE(result.displacementOverflow);
        if (prefixes + 1 <= MAX_INSTRUCTION_LENGTH) {
            EXPECT_EQ(length, prefixes + 1);
            EXPECT_TRUE(HoldsOnly(destination, source));
        } else {
            EXPECT_EQ(length, MAX_INSTRUCTION_LENGTH);
            EXPECT_TRUE(HoldsOnly(destination, Bytes(MAX_INSTRUCTION_LENGTH - 1, 0x66)));
        }
    }
}

// A 15-byte instruction fits; one more prefix makes it undefined instead of overrunning.
TEST(Relocation, LongestInstructionAndOneMorePrefix) {
    Bytes longest = Join({Bytes(3, 0x66), {0x26, 0x67, 0xF0, 0x81, 0x84, 0x24}, Le32(1), {2, 3}});
    ASSERT_EQ(longest.size(), 15u);
    Bytes destination(MAX_RELOCATED_LENGTH, 0xAA);
    // 66 under 67: the immediate is 16 bits, the ModR/M form stays 32-bit in these tables.
    RelocationResult result = RelocateInstruction(destination.data(), longest.data());
    EXPECT_EQ(result.nextSource - longest.data(), 15);

    // With one more prefix the ModR/M form would end at byte 16: the opcode after the seven
    // prefixes is undefined.
    Bytes tooLong = Join({{0x66}, longest});
    tooLong.resize(15);
    std::fill(destination.begin(), destination.end(), 0xAA);
    result = RelocateInstruction(destination.data(), tooLong.data());
    EXPECT_EQ(result.nextSource - tooLong.data(), 8);
    EXPECT_EQ(result.growth, 0);
    EXPECT_TRUE(HoldsOnly(destination, Bytes(tooLong.begin(), tooLong.begin() + 7)));
}

// An instruction that ends at the last readable byte is complete; one byte fewer is not. Only
// 62 looks further than the instruction it finds: two bytes decide between EVEX and undefined.
TEST(Relocation, InstructionEndingAtTheLastReadableByte) {
    const Bytes instructions[] = {
        {0x8B, 0xFF},
        {0x55},
        {0xC3},
        {0x8B, 0x04, 0x25, 1, 2, 3, 4},
        {0x66, 0xB8, 0x34, 0x12},
        {0xF7, 0xC1, 1, 2, 3, 4},
        {0x74, 0x10},
        {0xE8, 1, 2, 3, 4},
        {0x0F, 0x84, 1, 2, 3, 4},
        {0xC5, 0xF8, 0x77},
        {0x62, 0xF1, 0x7C, 0x48, 0x28, 0xC1},
        Join({Bytes(13, 0x2E), {0x74, 0x10}}),
    };
    for (const Bytes& instruction : instructions) {
        SCOPED_TRACE(testing::PrintToString(instruction));
        // Exactly sized, so that a read past the limit is a sanitizer error natively.
        std::vector<uint8_t> exact(instruction);
        Bytes destination(MAX_RELOCATED_LENGTH, 0xAA);
        const RelocationResult whole = RelocateInstruction(destination.data(), exact.data(), exact.size());
        EXPECT_FALSE(whole.beyondReadable);
        EXPECT_EQ(whole.nextSource - exact.data(), static_cast<std::ptrdiff_t>(exact.size()));
        EXPECT_TRUE(RelocateInstruction(destination.data(), exact.data(), exact.size() - 1).beyondReadable);
    }
    // 62 F1 78: no EVEX (a fixed bit is clear), so 62 is undefined, which takes three bytes to see.
    std::vector<uint8_t> evexCandidate = {0x62, 0xF1, 0x78};
    Bytes destination(MAX_RELOCATED_LENGTH, 0xAA);
    RelocationResult result = RelocateInstruction(destination.data(), evexCandidate.data(), 3);
    EXPECT_FALSE(result.beyondReadable);
    EXPECT_EQ(result.nextSource - evexCandidate.data(), 1);
    evexCandidate.pop_back();
    result = RelocateInstruction(destination.data(), evexCandidate.data(), 2);
    EXPECT_TRUE(result.beyondReadable);
}

// A prefixed short jump may grow to 19 bytes, the most a destination must offer.
TEST(Relocation, PrefixedShortJumpUsesAllTheRoom) {
    Arena arena(FAR);
    Bytes source(13, 0x2E);
    source.insert(source.end(), {0x74, 0x10});
    std::copy(source.begin(), source.end(), arena.Source());
    const RelocationResult result = RelocateInstruction(arena.Destination(), arena.Source());
    EXPECT_EQ(result.nextSource - arena.Source(), 15);
    EXPECT_EQ(result.growth, 4);
    EXPECT_EQ(arena.Destination()[13], 0x0F);
    EXPECT_EQ(arena.Destination()[14], 0x84);
    EXPECT_EQ(arena.Destination()[MAX_RELOCATED_LENGTH], 0xAA);
}

} // namespace

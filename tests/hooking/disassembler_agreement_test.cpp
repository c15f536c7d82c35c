// Instruction boundaries of real 32-bit code, decoded by binutils and by the relocator.

#include "hooking/instruction_relocator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const DLL_FOLDER = "/usr/lib/i386-linux-gnu/wine/i386-windows";
const char* const LIBRARIES[] = {"kernel32.dll", "kernelbase.dll", "ntdll.dll",    "user32.dll",
                                 "d3d9.dll",     "dinput8.dll",    "msvcrt.dll",   "gdi32.dll",
                                 "wined3d.dll",  "ucrtbase.dll",   "d3dx9_43.dll", "gdiplus.dll"};

// One line of the listing. `text` holds mnemonic and operands with trailing blanks removed, and
// the size of `bytes` is the length binutils claims for the instruction.
struct Instruction {
    uint64_t address;
    std::vector<uint8_t> bytes;
    std::string text;
};

// `bytes` is the bytes of `instructions` joined in listing order, so an instruction's offset in it
// is the sum of the sizes before it.
struct Section {
    uint64_t address = 0;
    std::vector<uint8_t> bytes;
    std::vector<Instruction> instructions;
};

// Parses `objdump -d` output: "  address:\tbytes \tmnemonic operands".
std::map<std::string, Section> Disassemble(const std::string& path) {
    std::map<std::string, Section> sections;
    // An x86 instruction can be up to 15 bytes long. `-w` and a width of 16 keep each on a single
    // line; a wrapped one would be parsed as two shorter instructions. The path stands in single
    // quotes for the shell, so it must not contain one. With stderr dropped, a failed run just
    // yields an empty map.
    const std::string command = "i686-w64-mingw32-objdump -d -w --insn-width=16 '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return sections;
    // Stays null until the first section header, so the lines objdump prints before it are passed
    // over.
    Section* section = nullptr;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        std::string line(buffer);
        if (line.rfind("Disassembly of section ", 0) == 0) {
            // 23 is the length of the fixed text. In "Disassembly of section .text:" the colon is
            // at 28, so 28 - 23 = 5 characters give ".text".
            const std::string name = line.substr(23, line.find(':') - 23);
            section = &sections[name];
            continue;
        }
        if (section == nullptr) continue;
        // Symbol labels such as "00401000 <name>:" end in a colon without a tab, which keeps them
        // out.
        const auto colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        Instruction instruction;
        try {
            instruction.address = std::stoull(line.substr(0, colon), nullptr, 16);
        } catch (...) {
            continue;
        }
        // In "  401000:\t8b ff \tmov ..." the colon is at 8, the bytes start at 10 and the next
        // tab ends them. Without a second tab the rest of the line is taken as bytes and the text
        // stays empty.
        const auto textAt = line.find('\t', colon + 2);
        std::istringstream hex(
            line.substr(colon + 2, textAt == std::string::npos ? std::string::npos : textAt - colon - 2));
        std::string byte;
        while (hex >> byte) instruction.bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
        if (textAt != std::string::npos) instruction.text = line.substr(textAt + 1);
        // IsPrefixOnly compares the whole text, so a leftover blank or newline would hide a lone
        // prefix.
        while (!instruction.text.empty() &&
               (instruction.text.back() == '\n' || instruction.text.back() == ' ')) {
            instruction.text.pop_back();
        }
        if (section->instructions.empty()) section->address = instruction.address;
        // Must come before the push_back below, which moves the bytes out of `instruction`.
        section->bytes.insert(section->bytes.end(), instruction.bytes.begin(), instruction.bytes.end());
        section->instructions.push_back(std::move(instruction));
    }
    return sections;
}

// Matches the complete text: "rep" alone is a prefix, "rep movsb" is an instruction.
bool IsPrefixOnly(const std::string& text) {
    static const std::set<std::string> PREFIXES = {"cs",     "ds",     "es",      "ss",  "fs",   "gs",
                                                   "lock",   "repz",   "repnz",   "rep", "repe", "repne",
                                                   "data16", "addr16", "notrack", "bnd", "fwait"};
    return PREFIXES.count(text) != 0;
}

// Length the relocator gives the instruction at `at`, or 0 when its tables mark it undefined.
// An undefined opcode is the one byte of the decoded length that is not copied.
int RelocatorLength(const uint8_t* at) {
    // Two fills tell written bytes from untouched ones. A copied 0x11 looks untouched in `first`
    // but differs from the 0x22 in `second`, so a byte counts as written when either buffer
    // changed.
    uint8_t first[MAX_RELOCATED_LENGTH], second[MAX_RELOCATED_LENGTH];
    std::memset(first, 0x11, sizeof first);
    std::memset(second, 0x22, sizeof second);
    const RelocationResult a = RelocateInstruction(first, at);
    RelocateInstruction(second, at);
    const int length = static_cast<int>(a.nextSource - at);
    // One past the last changed byte, not a count of changed bytes.
    int written = 0;
    for (int i = 0; i < MAX_RELOCATED_LENGTH; ++i) {
        if (first[i] != 0x11 || second[i] != 0x22) written = i + 1;
    }
    // `growth` is what relocation adds to the length. A short conditional jump widened from 2 to 6
    // bytes must have 2 + 4 = 6 written bytes and returns 2. Fewer written bytes than that mark
    // the opcode as undefined.
    return written < length + a.growth ? 0 : length;
}

// A listed instruction ends up in exactly one of skipped, undefined or compared; disagreements are
// a subset of compared.
struct Agreement {
    long compared = 0;
    long skipped = 0;   // binutils found no instruction: (bad), or a prefix on its own
    long undefined = 0; // binutils found one, the relocator calls it undefined
    long disagreements = 0;
};

// Opcodes that exist only to fault: binutils gives them operands, the relocator calls them
// undefined, and neither moves anything that could run.
bool IsUndefinedOnPurpose(const std::string& text) {
    // Without a space, find gives npos and substr keeps the whole text.
    const std::string mnemonic = text.substr(0, text.find(' '));
    return mnemonic == "ud0" || mnemonic == "ud1";
}

// Decodes every instruction binutils finds in the file's code and compares the lengths.
Agreement CompareWithBinutils(const std::string& path, const std::string& label) {
    Agreement agreement;
    for (auto& [sectionName, section] : Disassemble(path)) {
        // Room past the end so that decoding the last instructions reads only owned memory.
        std::vector<uint8_t> code(section.bytes);
        code.resize(code.size() + MAX_INSTRUCTION_LENGTH, 0xCC);
        size_t offset = 0;
        for (const Instruction& instruction : section.instructions) {
            // Offsets come from summed lengths, not addresses: objdump may abbreviate runs of
            // zeros as "...", leaving a gap in the addresses but none in `code`. Advancing before
            // the skip below keeps later instructions aligned.
            const size_t at = offset;
            offset += instruction.bytes.size();
            if (instruction.text.find("(bad)") != std::string::npos || IsPrefixOnly(instruction.text) ||
                instruction.bytes.empty()) {
                ++agreement.skipped;
                continue;
            }
            const uint8_t* start = code.data() + at;
            size_t expected = instruction.bytes.size();
            // binutils folds FWAIT into the x87 instruction that follows; it is one byte of its own.
            if (instruction.bytes[0] == 0x9B && expected > 1) {
                EXPECT_EQ(RelocatorLength(start), 1);
                ++start;
                --expected;
            }
            const int length = RelocatorLength(start);
            // Only ud0 and ud1 are excused. Any other undefined result goes on with length 0,
            // which never equals `expected` and so counts as a disagreement.
            if (length == 0 && IsUndefinedOnPurpose(instruction.text)) {
                ++agreement.undefined;
                continue;
            }
            ++agreement.compared;
            // The increment runs only on a mismatch. Counting goes on after 20, but the messages
            // stop, so one systematic error doesn't flood the log.
            if (static_cast<size_t>(length) != expected && ++agreement.disagreements <= 20) {
                ADD_FAILURE() << label << " " << sectionName << " at 0x" << std::hex << instruction.address
                              << std::dec << ": binutils " << expected << " bytes (" << instruction.text
                              << "), relocator " << (length == 0 ? "undefined" : std::to_string(length));
            }
        }
    }
    return agreement;
}

bool HaveBinutils() { return std::system("i686-w64-mingw32-objdump --version >/dev/null 2>&1") == 0; }

TEST(DisassemblerAgreement, InstructionBoundariesOfRealLibraries) {
    ASSERT_TRUE(HaveBinutils()) << "binutils for i686-w64-mingw32 is missing (scripts/setup.sh installs it)";
    for (const char* name : LIBRARIES) {
        const std::string path = std::string(DLL_FOLDER) + "/" + name;
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << path << " is missing (Wine's 32-bit libraries: scripts/setup.sh installs them)";
            continue;
        }
        const Agreement agreement = CompareWithBinutils(path, name);
        EXPECT_EQ(agreement.disagreements, 0) << name;
        // An empty listing has no disagreements either; this bound makes it fail.
        EXPECT_GT(agreement.compared, 1000) << name;
        // Compiled code holds the fault-only opcodes rarely, if at all.
        EXPECT_LE(agreement.undefined, 10) << name;
        std::printf("%s: %ld instructions agree, %ld not instructions, %ld undefined on purpose\n", name,
                    agreement.compared - agreement.disagreements, agreement.skipped, agreement.undefined);
    }
}

// Encodings that the libraries above do not use: VEX, EVEX, XOP, 3DNow!, SSE4a and others.
const char* const ASSEMBLY = R"(.intel_syntax noprefix
.text
vaddps ymm0, ymm1, ymm2
vaddps xmm0, xmm1, [eax+ecx*4+0x12345678]
vmovdqu ymm1, [esp+8]
vpshufb xmm0, xmm1, xmm2
vpalignr xmm0, xmm1, xmm2, 3
vbroadcastss ymm0, [0x12345678]
vzeroupper
vfmadd231ps zmm0, zmm1, zmm2
vaddps zmm0, zmm1, [eax+0x40]
vpternlogd zmm0, zmm1, zmm2, 0x11
vmovaps zmm0{k1}{z}, zmm1
kmovw k1, eax
andn eax, ebx, ecx
rorx eax, ebx, 3
vprotb xmm0, xmm1, 5
vfrczps xmm0, xmm1
blcfill eax, ebx
bextr eax, ebx, 0x12345678
pfadd mm0, mm1
extrq xmm0, 5, 6
insertq xmm0, xmm1, 5, 6
popcnt eax, ebx
crc32 eax, byte ptr [ebx]
pshufb mm0, mm1
palignr xmm0, xmm1, 4
pextrb eax, xmm0, 1
lock cmpxchg8b [esi]
fld tbyte ptr [eax]
fnstsw ax
enter 0x10, 0
leave
movsd
rep movsb
mov ax, 0x1234
mov eax, fs:[0x30]
mov al, [0x12345678]
mov ax, [0x12345678]
imul eax, [ebx], 0x12345678
imul ax, bx, 0x1234
test byte ptr [eax], 1
test word ptr [eax], 0x1234
test dword ptr [eax+ecx*2+8], 0x12345678
not dword ptr [eax]
neg byte ptr [eax+ebx]
ljmp 0x10, 0x12345678
lcall 0x10, 0x12345678
nop word ptr cs:[eax+eax*1+0x0]
ud2
sysenter
cpuid
rdtsc
movbe eax, [ebx]
shld eax, ebx, 3
shrd eax, ebx, cl
bt dword ptr [eax], 3
cmpxchg [ebx], ecx
xadd [ebx], eax
bswap eax
movzx eax, byte ptr [ebx]
cmpps xmm0, xmm1, 3
pshufd xmm0, xmm1, 0x1b
psrlw xmm0, 3
ret 8
int 3
int 0x2e
in al, 0x60
out 0x61, al
aam
push 0x12345678
push 0x12
pop dword ptr [eax]
mov dword ptr [esp+0x100], 0x12345678
mov word ptr [ebp-4], 0x1234
mov byte ptr [ebp+ecx*8-4], 0x12
mov eax, [ebp*4+0x1000]
lea eax, [ebx+ecx*1]
xchg ax, ax
sete al
cmovne eax, [ebx+4]
prefetchnta [eax]
lfence
movntdq [eax], xmm0
vmread eax, ebx
pause
ud1 eax, ebx
ud0 eax, [ebx]
.byte 0xf6, 0xc8, 0x12
.byte 0xf7, 0x4c, 0x24, 0x08, 0x01, 0x02, 0x03, 0x04
.byte 0x66, 0xf7, 0xc9, 0x01, 0x02
.byte 0x66, 0xeb, 0x10
.byte 0x66, 0x74, 0x10
)";

TEST(DisassemblerAgreement, InstructionBoundariesOfAssembledEncodings) {
    ASSERT_TRUE(HaveBinutils()) << "binutils for i686-w64-mingw32 is missing (scripts/setup.sh installs it)";
    // The process id keeps runs in parallel from sharing a folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("relocator-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string source = (folder / "encodings.s").string(), object = (folder / "encodings.o").string();
    {
        std::FILE* file = std::fopen(source.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(ASSEMBLY, file);
        // Closing flushes the text to disk before the assembler reads it.
        std::fclose(file);
    }
    const std::string assemble = "i686-w64-mingw32-as --32 -o '" + object + "' '" + source + "'";
    ASSERT_EQ(std::system(assemble.c_str()), 0);
    const Agreement agreement = CompareWithBinutils(object, "assembled");
    // The listing has been read completely by now, so failed expectations below still leave no
    // files behind.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(agreement.disagreements, 0);
    // A skipped entry would mean that binutils itself could not decode one of the encodings,
    // leaving it unchecked.
    EXPECT_EQ(agreement.skipped, 0);
    // Exactly the ud1 and ud0 lines. ud2 is not excused and must get its proper length.
    EXPECT_EQ(agreement.undefined, 2);
    EXPECT_GT(agreement.compared, 80);
}

} // namespace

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
#include <vector>

namespace {

const char* const DLL_FOLDER = "/usr/lib/i386-linux-gnu/wine/i386-windows";
const char* const LIBRARIES[] = {"kernel32.dll", "kernelbase.dll", "ntdll.dll", "user32.dll", "d3d9.dll",
                                 "dinput8.dll",  "msvcrt.dll",     "gdi32.dll", "wined3d.dll"};

struct Instruction {
    uint64_t address;
    std::vector<uint8_t> bytes;
    std::string text;
};

struct Section {
    uint64_t address = 0;
    std::vector<uint8_t> bytes;
    std::vector<Instruction> instructions;
};

// Parses `objdump -d` output: "  address:\tbytes \tmnemonic operands".
std::map<std::string, Section> Disassemble(const std::string& path) {
    std::map<std::string, Section> sections;
    const std::string command = "i686-w64-mingw32-objdump -d -w --insn-width=16 '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return sections;
    Section* section = nullptr;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        std::string line(buffer);
        if (line.rfind("Disassembly of section ", 0) == 0) {
            const std::string name = line.substr(23, line.find(':') - 23);
            section = &sections[name];
            continue;
        }
        if (section == nullptr) continue;
        const auto colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        Instruction instruction;
        try {
            instruction.address = std::stoull(line.substr(0, colon), nullptr, 16);
        } catch (...) {
            continue;
        }
        const auto textAt = line.find('\t', colon + 2);
        std::istringstream hex(
            line.substr(colon + 2, textAt == std::string::npos ? std::string::npos : textAt - colon - 2));
        std::string byte;
        while (hex >> byte) instruction.bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
        if (textAt != std::string::npos) instruction.text = line.substr(textAt + 1);
        while (!instruction.text.empty() &&
               (instruction.text.back() == '\n' || instruction.text.back() == ' ')) {
            instruction.text.pop_back();
        }
        if (section->instructions.empty()) section->address = instruction.address;
        section->bytes.insert(section->bytes.end(), instruction.bytes.begin(), instruction.bytes.end());
        section->instructions.push_back(std::move(instruction));
    }
    return sections;
}

bool IsPrefixOnly(const std::string& text) {
    static const std::set<std::string> PREFIXES = {"cs",     "ds",     "es",      "ss",  "fs",   "gs",
                                                   "lock",   "repz",   "repnz",   "rep", "repe", "repne",
                                                   "data16", "addr16", "notrack", "bnd", "fwait"};
    return PREFIXES.count(text) != 0;
}

// Length the relocator gives the instruction at `at`, or 0 when its tables mark it undefined.
// An undefined opcode is the one byte of the decoded length that is not copied.
int RelocatorLength(const uint8_t* at) {
    uint8_t first[MAX_RELOCATED_LENGTH], second[MAX_RELOCATED_LENGTH];
    std::memset(first, 0x11, sizeof first);
    std::memset(second, 0x22, sizeof second);
    const RelocationResult a = RelocateInstruction(first, at);
    RelocateInstruction(second, at);
    const int length = static_cast<int>(a.nextSource - at);
    int written = 0;
    for (int i = 0; i < MAX_RELOCATED_LENGTH; ++i) {
        if (first[i] != 0x11 || second[i] != 0x22) written = i + 1;
    }
    return written < length + a.growth ? 0 : length;
}

TEST(DisassemblerAgreement, InstructionBoundariesOfRealLibraries) {
    if (std::system("i686-w64-mingw32-objdump --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "binutils for i686-w64-mingw32 is not installed";
    }
    int libraries = 0;
    for (const char* name : LIBRARIES) {
        const std::string path = std::string(DLL_FOLDER) + "/" + name;
        if (!std::filesystem::exists(path)) continue;
        ++libraries;
        long compared = 0, skipped = 0, disagreements = 0;
        for (auto& [sectionName, section] : Disassemble(path)) {
            // Room past the end so that decoding the last instructions reads only owned memory.
            std::vector<uint8_t> code(section.bytes);
            code.resize(code.size() + MAX_INSTRUCTION_LENGTH, 0xCC);
            size_t offset = 0;
            for (const Instruction& instruction : section.instructions) {
                const size_t at = offset;
                offset += instruction.bytes.size();
                if (instruction.text.find("(bad)") != std::string::npos || IsPrefixOnly(instruction.text) ||
                    instruction.bytes.empty()) {
                    ++skipped;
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
                if (length == 0) {
                    ++skipped;
                    continue;
                }
                ++compared;
                if (static_cast<size_t>(length) != expected && ++disagreements <= 20) {
                    ADD_FAILURE() << name << " " << sectionName << " at 0x" << std::hex << instruction.address
                                  << std::dec << ": binutils " << expected << " bytes (" << instruction.text
                                  << "), relocator " << length;
                }
            }
        }
        EXPECT_EQ(disagreements, 0) << name;
        EXPECT_GT(compared, 1000) << name;
        std::printf("%s: %ld instructions agree, %ld skipped\n", name, compared - disagreements, skipped);
    }
    EXPECT_GT(libraries, 0);
}

} // namespace

// Feeds arbitrary bytes to the INI reader and writer.
#include "config/ini_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring text = WidenBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    IniSections sections;
    ParseIniText(text, sections);

    // What the writer puts out must read back with every section whose name holds no
    // comment marker (a " //" inside brackets survives only when a later one was cut).
    IniSections reread;
    ParseIniText(FormatIniText(sections), reread);
    for (const auto& [name, pairs] : sections) {
        if (name.find(L"//") == std::wstring::npos && !reread.count(name)) std::abort();
    }
    std::string bytes = NarrowToBytes(text);
    if (bytes.size() != size) std::abort();
    return 0;
}

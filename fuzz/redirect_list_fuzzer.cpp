// Decodes and parses arbitrary bytes as a redirect list file.

#include "redirect/path_order.h"
#include "redirect/redirect_list_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

bool IsHigh(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void Check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring text = DecodeRedirectListBytes(bytes);
    Check(text.size() <= size / 2);
    for (size_t i = 0; i < text.size(); ++i) {
        Check(static_cast<uint32_t>(text[i]) <= 0xFFFF);
        if (IsHigh(text[i])) {
            Check(i + 1 < text.size() && IsLow(text[i + 1]));
            ++i;
        } else {
            Check(!IsLow(text[i]));
        }
    }

    // The decoded text survives a marked big-endian round trip unchanged.
    std::string encoded = "\xFE\xFF";
    for (const wchar_t unit : text) {
        encoded += static_cast<char>((unit >> 8) & 0xFF);
        encoded += static_cast<char>(unit & 0xFF);
    }
    Check(DecodeRedirectListBytes(encoded) == text);

    RedirectTable table;
    ParseRedirectList(text, table);

    // As the module reads a file: decoded where the bytes were read, the values ended in place.
    RedirectTable kept;
    const size_t characters = size / 2 + 1;
    auto stored = std::make_unique_for_overwrite<wchar_t[]>(characters);
    std::fill_n(stored.get(), characters, L'|');
    std::memcpy(stored.get(), data, std::min(size, characters * sizeof(wchar_t)));
    const RedirectListInPlace inPlace =
        DecodeRedirectListInPlace(kept.Keep(std::move(stored), characters), size);
    Check(std::wstring_view(inPlace.text.data(), inPlace.text.size()) == text);
    Check(inPlace.text.data()[inPlace.text.size()] == L'\0');
    ParseRedirectListInPlace(inPlace.text, kept);
    Check(kept.Size() == table.Size());
    const size_t separators = static_cast<size_t>(std::count(text.begin(), text.end(), L'|'));
    Check(table.Size() <= separators / 2 + 1);

    // Every key read is found, with the value of the first key that is the same path; paths
    // that are the same hash alike.
    const RedirectListFields fields = SplitRedirectList(text);
    if (fields.entries.size() <= 64) {
        for (const RedirectListEntry& entry : fields.entries) {
            const wchar_t* found = table.Find(entry.key.text);
            Check(found != nullptr);
            size_t first = 0;
            while (ComparePathOrder(fields.entries[first].key.text, entry.key.text) != 0) ++first;
            // A replacement reads as a string ended by its first L'\0'.
            const std::wstring_view value = fields.entries[first].value.text;
            const std::wstring_view shown = value.substr(0, value.find(L'\0'));
            Check(found == shown);
            const wchar_t* inPlace = kept.Find(entry.key.text);
            Check(inPlace != nullptr && inPlace == shown);
            for (const RedirectListEntry& other : fields.entries) {
                if (ComparePathOrder(entry.key.text, other.key.text) == 0)
                    Check(HashPathOrder(entry.key.text) == HashPathOrder(other.key.text));
            }
        }
    }
    return 0;
}

/*
 * Holds the fixed table of game editions and a linear search that turns a command-line key into a
 * pointer to its row. The rows are constant static data, so the pointer stays valid for the whole
 * process.
 */
#include "edition_table.h"

namespace {

// Values are positional, in the order of EditionInfo's members.
constexpr EditionInfo editions[] = {
    {"underground2", "Underground 2", L"TRACKS\\L4RA.BUN", 0x75BCC7, 0x8654A4, 0x871C20, false, 0x8900CC,
     0x8900CD, true, 0, 0, "HotPositionL4RA.HOT", false, false},
    {"mostwanted", "Most Wanted", L"TRACKS\\L2RA.BUN", 0x7C4040, 0x925E90, 0x9386D8, true, 0x9B0908, 0x9B090C,
     false, 0x926064, 0, "HotPositionL2RA.HOT", false, false},
    {"carbon", "Carbon", L"TRACKS\\L5RA.BUN", 0x87E926, 0xA99BBC, 0xAAB140, true, 0xB74BF8, 0xB74BFC, false,
     0xA9E620, 0x89584B, "HotPositionL5RA.HOT", false, false},
    {"prostreet", "ProStreet", L"TRACKS\\L6R_FE.BUN", 0x828C25, 0xABB510, 0xFFF910, true, 0xAEB6A8, 0xAEB6AC,
     false, 0xBFBC08, 0, nullptr, false, false},
    {"undercover", "Undercover", L"TRACKS\\L8R_MW2.BUN", 0x1A5DBF0, 0xDB9538, 0, false, 0x134A294, 0x134A298,
     false, 0xD79364, 0, "HotPositionL8R_MW2.HOT", false, false},
    {"world", "World", L"gameplay.dll", 0x97CEFC, 0xCFC730, 0, false, 0xD20E90, 0xD20E94, false, 0, 0,
     "HotPositionL5RA.HOT", true, true},
};

} // namespace

const EditionInfo* FindEdition(std::string_view key) {
    for (const auto& edition : editions) {
        // The comparison is exact and case-sensitive: "carbon" finds its row, "Carbon" ends at
        // nullptr.
        if (key == edition.key) return &edition;
    }
    return nullptr;
}

/*
 * Stores a name inline or in the string and resets the other, because View prefers a non-empty
 * string.
 */
#include "teleport/position_name.h"

#include <algorithm>

PositionName::PositionName(std::string_view text) { Assign(text); }

void PositionName::Assign(std::string_view text) {
    if (text.size() > INLINE_CAPACITY) {
        long_.assign(text);
        size_ = 0;
        return;
    }
    long_.clear();
    std::copy(text.begin(), text.end(), inline_);
    size_ = static_cast<uint8_t>(text.size());
}

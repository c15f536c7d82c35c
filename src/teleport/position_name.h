#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A position's display name, 8-bit text of any length. A list of thousands is loaded at every
// start: names up to INLINE_CAPACITY characters (every name the menu's entry makes, and most in
// lists) are held in place, so that loading one costs no allocation of its own.
class PositionName {
  public:
    static constexpr size_t INLINE_CAPACITY = 35;

    PositionName() = default;
    PositionName(std::string_view text);
    PositionName(const char* text) : PositionName(std::string_view(text)) {}
    PositionName(const std::string& text) : PositionName(std::string_view(text)) {}

    // Replaces the name in place (a list's element is filled where it stands, with no
    // temporary to move).
    void Assign(std::string_view text);

    std::string_view View() const { return long_.empty() ? std::string_view(inline_, size_) : long_; }
    bool empty() const { return View().empty(); }
    size_t size() const { return View().size(); }

    friend bool operator==(const PositionName& left, const PositionName& right) {
        return left.View() == right.View();
    }

  private:
    char inline_[INLINE_CAPACITY] = {};
    uint8_t size_ = 0;
    std::string long_; // empty unless the name is longer than INLINE_CAPACITY
};

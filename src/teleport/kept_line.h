#pragma once

#include <memory>
#include <string>
#include <string_view>

// A positions list line kept byte for byte, for an entry the reader could not read whole. Nearly
// every entry has none, and an empty one is a single null pointer, so that a list of thousands
// loads no slower for it.
class KeptLine {
  public:
    KeptLine() = default;
    KeptLine(std::string_view text) { Assign(text); }
    KeptLine(const std::string& text) : KeptLine(std::string_view(text)) {}
    KeptLine(const char* text) : KeptLine(std::string_view(text)) {}
    KeptLine(const KeptLine& other) { Assign(other.View()); }
    KeptLine& operator=(const KeptLine& other) {
        if (this != &other) Assign(other.View());
        return *this;
    }
    KeptLine(KeptLine&&) noexcept = default;
    KeptLine& operator=(KeptLine&&) noexcept = default;

    void Assign(std::string_view text) {
        text_ = text.empty() ? nullptr : std::make_unique<std::string>(text);
    }
    std::string_view View() const { return text_ ? std::string_view(*text_) : std::string_view(); }
    bool empty() const { return !text_; }

    friend bool operator==(const KeptLine& left, const KeptLine& right) {
        return left.View() == right.View();
    }

  private:
    std::unique_ptr<std::string> text_;
};

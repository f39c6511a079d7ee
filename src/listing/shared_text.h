#pragma once
// An immutable, reference-counted UTF-8 text: copying it only raises a count,
// so rows, sort keys and caches can hold names and kind texts without
// allocating. Safe to copy and read from any thread.

#include <compare>
#include <memory>
#include <string>
#include <string_view>

namespace listing {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
    SharedText(std::string_view text) : SharedText(std::string(text)) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}

    const std::string& str() const {
        static const std::string empty;
        return text_ ? *text_ : empty;
    }
    std::string_view view() const { return str(); }
    const char* c_str() const { return str().c_str(); }
    bool empty() const { return str().empty(); }
    size_t size() const { return str().size(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) {
        return a.view().compare(b.view()) <=> 0;
    }

private:
    std::shared_ptr<const std::string> text_;
};

}  // namespace listing

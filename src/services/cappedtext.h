// Capped texts, like the old program's short strings: a text of fixed capacity in bytes whose
// longer values are cut on assignment, never refused. CappedText carries its capacity, so the
// 82 description fields, each with its own, share one type (and one member-pointer table);
// assigning one to another cuts to the target's capacity. CappedTextOf<N> is the same text
// with the capacity in its type, for records whose fields are declared once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace services {

class CappedText {
public:
    explicit CappedText(std::size_t capacity) : capacity_(capacity) {}
    CappedText(const CappedText&) = default;
    CappedText& operator=(const CappedText& other) {
        assign(other.text_);
        return *this;
    }
    CappedText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    CappedText& operator=(const std::string& text) {
        assign(text);
        return *this;
    }
    CappedText& operator=(const char* text) {
        assign(text);
        return *this;
    }

    void assign(std::string_view text) { text_.assign(text.substr(0, capacity_)); }
    void clear() { text_.clear(); }

    std::size_t capacity() const { return capacity_; }
    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }
    operator std::string_view() const { return text_; }
    bool empty() const { return text_.empty(); }
    std::size_t size() const { return text_.size(); }
    char operator[](std::size_t i) const { return text_[i]; }

    friend bool operator==(const CappedText& a, std::string_view b) { return a.text_ == b; }

private:
    std::size_t capacity_;
    std::string text_;
};

template <std::size_t N>
class CappedTextOf : public CappedText {
public:
    static constexpr std::size_t Capacity = N;
    CappedTextOf() : CappedText(N) {}
    CappedTextOf(std::string_view text) : CappedText(N) { assign(text); }
    CappedTextOf(const std::string& text) : CappedText(N) { assign(text); }
    CappedTextOf(const char* text) : CappedText(N) { assign(text); }
    CappedTextOf(const CappedTextOf&) = default;
    CappedTextOf& operator=(const CappedTextOf& other) {
        assign(other.str());
        return *this;
    }
    using CappedText::operator=;
};

}  // namespace services

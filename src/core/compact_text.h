// A text of 16 bytes for records held by the thousand (the snippets): up to
// 15 bytes are kept in place, a longer text in one allocation of its own
// length. A std::string takes 32 bytes for the same, so a list of records
// with several texts each takes a good part less memory.
//
// It reads as a std::string_view (implicitly), and compares, hashes and
// formats as its characters; `str()` copies it out. Always NUL-terminated
// (`c_str()`). Not for texts that are edited in place: there is no
// append or resize, only assignment of a whole text.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace quillon::core {

class CompactText {
 public:
  static constexpr size_t kInline = 15;

  CompactText() noexcept { set_inline_size(0); }
  CompactText(std::string_view s) { assign_new(s); }           // NOLINT(google-explicit-constructor)
  CompactText(const std::string& s) { assign_new(s); }         // NOLINT(google-explicit-constructor)
  CompactText(const char* s) { assign_new(std::string_view(s)); }  // NOLINT(google-explicit-constructor)
  CompactText(const CompactText& o) { assign_new(o.view()); }
  CompactText(CompactText&& o) noexcept {
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    o.set_inline_size(0);
  }
  ~CompactText() { release(); }

  CompactText& operator=(const CompactText& o) {
    if (this != &o) assign(o.view());
    return *this;
  }
  CompactText& operator=(CompactText&& o) noexcept {
    if (this != &o) {
      release();
      std::memcpy(bytes_, o.bytes_, sizeof bytes_);
      o.set_inline_size(0);
    }
    return *this;
  }
  CompactText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  CompactText& operator=(const std::string& s) {
    assign(s);
    return *this;
  }
  CompactText& operator=(const char* s) {
    assign(std::string_view(s));
    return *this;
  }

  const char* data() const noexcept { return on_heap() ? heap_ptr() : bytes_; }
  const char* c_str() const noexcept { return data(); }
  size_t size() const noexcept { return on_heap() ? heap_size() : kInline - static_cast<uint8_t>(bytes_[kInline]); }
  bool empty() const noexcept { return size() == 0; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }

  char operator[](size_t i) const noexcept { return data()[i]; }
  size_t find(std::string_view s, size_t pos = 0) const noexcept { return view().find(s, pos); }

  void clear() noexcept {
    release();
    set_inline_size(0);
  }

  friend bool operator==(const CompactText& a, const CompactText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const CompactText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const CompactText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const CompactText& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const CompactText& a, const CompactText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const CompactText& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend std::strong_ordering operator<=>(const CompactText& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const CompactText& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::string operator+(std::string a, const CompactText& b) { return a.append(b.view()); }
  friend std::string operator+(const CompactText& a, std::string_view b) {
    std::string out(a.view());
    return out.append(b);
  }
  friend std::string operator+(const char* a, const CompactText& b) { return std::string(a).append(b.view()); }
  friend std::ostream& operator<<(std::ostream& os, const CompactText& t);

 private:
  // bytes_[15] tells the form: 15 - size for a text in place (0..15, so a
  // text of 15 bytes ends in its own terminator), kHeap for a text kept
  // apart, whose pointer is in bytes 0..7 and its size in bytes 8..14.
  static constexpr uint8_t kHeap = 0xFF;

  bool on_heap() const noexcept { return static_cast<uint8_t>(bytes_[kInline]) == kHeap; }
  char* heap_ptr() const noexcept {
    char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  size_t heap_size() const noexcept {
    uint64_t n = 0;
    std::memcpy(&n, bytes_ + 8, 7);
    return static_cast<size_t>(n);
  }
  void set_inline_size(size_t n) noexcept {
    bytes_[n] = '\0';
    bytes_[kInline] = static_cast<char>(kInline - n);
  }
  void release() noexcept {
    if (on_heap()) delete[] heap_ptr();
  }
  // Fills a text that holds nothing to release.
  void assign_new(std::string_view s);
  void assign(std::string_view s);

  alignas(8) char bytes_[16];
};

static_assert(sizeof(CompactText) == 16);

// A JSON value of the text (nlohmann::json, found by its argument type).
template <class Json>
void to_json(Json& j, const CompactText& t) {
  j = std::string(t.view());
}

// A copy of an optional text as a std::string.
inline std::optional<std::string> optional_str(const std::optional<CompactText>& t) {
  if (!t) return std::nullopt;
  return t->str();
}

}  // namespace quillon::core

template <>
struct std::hash<quillon::core::CompactText> {
  size_t operator()(const quillon::core::CompactText& t) const noexcept { return std::hash<std::string_view>{}(t); }
};

template <>
struct fmt::formatter<quillon::core::CompactText> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const quillon::core::CompactText& t, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(t.view(), ctx);
  }
};

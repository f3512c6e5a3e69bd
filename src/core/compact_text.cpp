#include "core/compact_text.h"

#include <ostream>
#include <stdexcept>

namespace quillon::core {

void CompactText::assign_new(std::string_view s) {
  if (s.size() <= kInline) {
    if (!s.empty()) std::memcpy(bytes_, s.data(), s.size());
    set_inline_size(s.size());
    return;
  }
  if (s.size() >= (uint64_t{1} << 56)) throw std::length_error("CompactText: text too long");
  char* p = new char[s.size() + 1];
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  const uint64_t n = s.size();
  std::memcpy(bytes_, &p, sizeof p);
  std::memcpy(bytes_ + 8, &n, 7);
  bytes_[kInline] = static_cast<char>(kHeap);
}

void CompactText::assign(std::string_view s) {
  // `s` may lie within this text: the new text is made before the old one
  // is let go.
  CompactText next(s);
  *this = std::move(next);
}

std::ostream& operator<<(std::ostream& os, const CompactText& t) { return os << t.view(); }

}  // namespace quillon::core

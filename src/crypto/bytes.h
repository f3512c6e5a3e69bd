// Byte strings and keys as the primitives pass them, and the wiping of
// secrets: every plain copy of a key (and every buffer that held one) is
// overwritten with zeros as soon as the work that needed it ends. Pure; any
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::crypto {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline constexpr size_t kKeyLen = 32;
using Key32 = std::array<uint8_t, kKeyLen>;

inline ByteView as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
inline std::string as_text(ByteView b) { return std::string(b.begin(), b.end()); }

// Zeros that the compiler may not leave out.
void secure_zero(void* p, size_t n);
inline void wipe(Key32& k) { secure_zero(k.data(), k.size()); }
inline void wipe(Bytes& b) {
  secure_zero(b.data(), b.size());
  b.clear();
}
inline void wipe(std::string& s) {
  secure_zero(s.data(), s.size());
  s.clear();
}

// Wipes the value it watches when the scope ends.
template <class T>
class WipeOnExit {
 public:
  explicit WipeOnExit(T& v) : v_(v) {}
  ~WipeOnExit() { wipe(v_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  T& v_;
};

}  // namespace quillon::crypto

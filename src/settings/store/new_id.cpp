#include "settings/store/new_id.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "app/store_files.h"
#include "crypto/aead.h"

namespace quillon::settings {

std::string new_record_id() {
  // The library's random generator answers without a system call per id
  // (an import makes one per entry); the system's source when it fails.
  std::array<uint8_t, 16> b;
  if (!crypto::random_fill(b)) {
    auto system = app::random_bytes_32();
    std::copy_n(system.begin(), b.size(), b.begin());
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  // The sixteen bytes as two numbers, formatted once each into a buffer
  // (an import makes one id per entry), then cut into the UUID's groups.
  uint64_t hi = 0, lo = 0;
  for (int i = 0; i < 8; ++i) hi = (hi << 8) | b[i], lo = (lo << 8) | b[i + 8];
  char hex[32];
  fmt::format_to(hex, FMT_COMPILE("{:016x}{:016x}"), hi, lo);
  std::string out;
  out.reserve(36);
  out.append(hex, 8).append(1, '-').append(hex + 8, 4).append(1, '-').append(hex + 12, 4).append(1, '-');
  out.append(hex + 16, 4).append(1, '-').append(hex + 20, 12);
  return out;
}

}  // namespace quillon::settings

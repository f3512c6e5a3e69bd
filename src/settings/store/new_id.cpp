#include "settings/store/new_id.h"

#include <cstdint>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "app/store_files.h"

namespace quillon::settings {

std::string new_record_id() {
  auto b = app::random_bytes_32();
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

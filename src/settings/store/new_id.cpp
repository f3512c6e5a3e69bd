#include "settings/store/new_id.h"

#include <cstdio>

#include "app/store_files.h"

namespace quillon::settings {

std::string new_record_id() {
  auto b = app::random_bytes_32();
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  std::string out;
  char hex[3];
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    std::snprintf(hex, sizeof hex, "%02x", b[i]);
    out += hex;
  }
  return out;
}

}  // namespace quillon::settings

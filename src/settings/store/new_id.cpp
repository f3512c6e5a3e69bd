#include "settings/store/new_id.h"

#include <iterator>

#include <fmt/format.h>

#include "app/store_files.h"

namespace quillon::settings {

std::string new_record_id() {
  auto b = app::random_bytes_32();
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    fmt::format_to(std::back_inserter(out), "{:02x}", b[i]);
  }
  return out;
}

}  // namespace quillon::settings

#include "crypto/uuid.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "app/store_files.h"
#include "crypto/aead.h"

namespace quillon::crypto {

namespace {

constexpr size_t kIdBytes = 16;

// The UUID text of sixteen random bytes, marked as version 4.
std::string uuid_v4_text(const uint8_t* random) {
  std::array<uint8_t, kIdBytes> b;
  std::copy_n(random, kIdBytes, b.begin());
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  // The sixteen bytes as two numbers, formatted once each into a buffer
  // (an import makes one id per entry), then cut into the UUID's groups.
  uint64_t hi = 0, lo = 0;
  for (size_t i = 0; i < 8; ++i) hi = (hi << 8) | b[i], lo = (lo << 8) | b[i + 8];
  char hex[32];
  fmt::format_to(hex, FMT_COMPILE("{:016x}{:016x}"), hi, lo);
  std::string out;
  out.reserve(36);
  out.append(hex, 8).append(1, '-').append(hex + 8, 4).append(1, '-').append(hex + 12, 4).append(1, '-');
  out.append(hex + 16, 4).append(1, '-').append(hex + 20, 12);
  return out;
}

// Fills `out` from the library's random generator, which answers without a
// system call per request; from the system's source when it fails.
void random_ids_bytes(std::span<uint8_t> out) {
  if (random_fill(out)) return;
  for (size_t at = 0; at < out.size(); at += 32) {
    auto system = app::random_bytes_32();
    std::copy_n(system.begin(), std::min<size_t>(32, out.size() - at), out.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

}  // namespace

std::string new_uuid_v4() {
  std::array<uint8_t, kIdBytes> b;
  random_ids_bytes(b);
  return uuid_v4_text(b.data());
}

std::vector<std::string> new_uuid_v4s(size_t n) {
  constexpr size_t kIdsPerRequest = 4096;
  std::vector<std::string> ids;
  ids.reserve(n);
  std::vector<uint8_t> random(std::min(n, kIdsPerRequest) * kIdBytes);
  while (ids.size() < n) {
    const size_t batch = std::min(n - ids.size(), kIdsPerRequest);
    random_ids_bytes(std::span<uint8_t>(random.data(), batch * kIdBytes));
    for (size_t i = 0; i < batch; ++i) ids.push_back(uuid_v4_text(random.data() + i * kIdBytes));
  }
  return ids;
}

}  // namespace quillon::crypto

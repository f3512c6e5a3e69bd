#include "references/storage/synced_time.h"

#include "core/rfc3339.h"
#include "references/storage/now_and_ids.h"

namespace quillon::references {

namespace {

// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59.999Z in Unix milliseconds.
constexpr int64_t kMinMs = -62167219200000;
constexpr int64_t kMaxMs = 253402300799999;

}  // namespace

std::string synced_time_text(int64_t unix_ms) {
  if (unix_ms < kMinMs || unix_ms > kMaxMs) unix_ms = references_now_ms();
  return core::format_rfc3339(core::Rfc3339Time::from_unix_ms(unix_ms));
}

std::optional<int64_t> parse_synced_time(std::string_view s) {
  auto t = core::parse_rfc3339_time(s);
  if (!t) return std::nullopt;
  return t->unix_ms();
}

int64_t synced_time_ms(std::string_view text) {
  if (auto ms = parse_synced_time(text)) return *ms;
  return references_now_ms();
}

}  // namespace quillon::references

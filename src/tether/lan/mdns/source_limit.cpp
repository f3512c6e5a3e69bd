#include "tether/lan/mdns/source_limit.h"

#include <algorithm>

namespace quillon::tether::mdns {

double SourceLimiter::refilled(const Bucket& b, core::SteadyTime now) const {
  const double elapsed = std::chrono::duration<double>(now - b.at).count();
  return std::min(limits_.burst, b.tokens + std::max(0.0, elapsed) * limits_.per_second);
}

void SourceLimiter::make_room(core::SteadyTime now) {
  std::erase_if(buckets_, [&](const auto& entry) { return refilled(entry.second, now) >= limits_.burst; });
  if (buckets_.size() < limits_.max_sources) return;
  auto oldest = std::min_element(buckets_.begin(), buckets_.end(),
                                 [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
  buckets_.erase(oldest);
}

bool SourceLimiter::admit(const Ipv4& source, core::SteadyTime now) {
  auto it = buckets_.find(source);
  if (it == buckets_.end()) {
    if (buckets_.size() >= limits_.max_sources) make_room(now);
    it = buckets_.emplace(source, Bucket{limits_.burst, now}).first;
  }
  Bucket& b = it->second;
  b.tokens = refilled(b, now);
  b.at = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

}  // namespace quillon::tether::mdns

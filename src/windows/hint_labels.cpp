#include "windows/hint_labels.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/logger.h"

namespace quillon::windows {

namespace {

constexpr std::string_view kTarget = "hints/labels";

}  // namespace

std::vector<std::string> hint_labels_assign(size_t n, std::string_view c) {
  const size_t k = c.size();
  std::vector<std::string> out;
  if (k == 0 || n == 0) return out;
  if (n <= k) {
    for (size_t i = 0; i < n; ++i) out.emplace_back(1, c[i]);
    return out;
  }
  if (k == 1 || n <= k * k) {
    size_t m = std::min(n, k * k);
    if (m < n) app::session_log_line(app::LogLevel::Warn, kTarget,
                                     fmt::format("label count {} exceeds alphabet capacity {}; truncating", n, m));
    out.reserve(m);
    for (size_t i = 0; i < m; ++i) out.push_back({c[i / k], c[i % k]});
    return out;
  }
  // Three-character tier: the last p first-characters become prefixes of
  // k*k labels each instead of k.
  size_t p = std::min(k, (n - k * k + k * (k - 1) - 1) / (k * (k - 1)));
  size_t two = k * (k - p);
  size_t capacity = two + p * k * k;
  size_t total = std::min(n, capacity);
  if (capacity < n)
    app::session_log_line(app::LogLevel::Warn, kTarget,
                          fmt::format("label count {} exceeds alphabet^3 capacity {}; truncating", n, capacity));
  else
    app::session_log_line(app::LogLevel::Info, kTarget,
                          fmt::format("three-letter label tier engaged: n={} two-letter={} three-letter={}", n,
                                      std::min(n, two), n > two ? n - two : 0));
  out.reserve(total);
  for (size_t i = 0; i < total; ++i) {
    if (i < two) {
      out.push_back({c[i / k], c[i % k]});
    } else {
      size_t j = i - two;
      out.push_back({c[(k - p) + j / (k * k)], c[(j / k) % k], c[j % k]});
    }
  }
  return out;
}

}  // namespace quillon::windows

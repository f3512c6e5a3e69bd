#include "platform/macos/ax/focused_title.h"

#include <mutex>

#include "core/clock.h"
#include "platform/host/accessibility.h"
#include "platform/macos/ax/ax_elements.h"

namespace quillon::platform::macos {

namespace {

struct Cached {
  core::SteadyTime at{};
  int32_t pid = 0;
  std::optional<std::string> title;
};

struct TitleCache {
  std::mutex mu;
  std::optional<Cached> entry;
};

TitleCache& cache() {
  static auto* c = new TitleCache;
  return *c;
}

std::optional<std::string> read_title(int32_t pid) {
  auto app = ax_app_element(pid);
  if (!app) return std::nullopt;
  host::ax_set_messaging_timeout(*app, kFocusedTitleTimeout);
  auto window = ax_copy_attribute(*app, "AXFocusedWindow");
  if (!window || !std::holds_alternative<AxElement>(*window)) return std::nullopt;
  AxElement w = std::get<AxElement>(*window);
  host::ax_set_messaging_timeout(w, kFocusedTitleTimeout);
  auto title = ax_copy_attribute(w, "AXTitle");
  if (!title || !std::holds_alternative<std::string>(*title)) return std::nullopt;
  return std::get<std::string>(*title);
}

}  // namespace

std::optional<std::string> focused_window_title(int32_t pid) {
  if (pid <= 0 || ax_recently_missed(pid)) return std::nullopt;
  const auto now = core::clock().now();
  {
    std::lock_guard g(cache().mu);
    if (auto& e = cache().entry; e && e->pid == pid && now - e->at < kFocusedTitleCacheLife) return e->title;
  }
  auto title = read_title(pid);
  std::lock_guard g(cache().mu);
  cache().entry = Cached{now, pid, title};
  return title;
}

void focused_window_title_cache_clear() {
  std::lock_guard g(cache().mu);
  cache().entry.reset();
}

}  // namespace quillon::platform::macos

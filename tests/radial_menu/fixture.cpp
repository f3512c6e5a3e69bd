#include "fixture.h"

#include <cmath>
#include <numbers>

namespace quillon::radial_menu::testing {

RadialFixture::RadialFixture() {
  settings->radialMenuEnabled = true;
  settings->radialMenuShortcut = "Alt+Space";
  ports.settings = [this]() -> core::Result<RadialPorts::SettingsRef> {
    return std::shared_ptr<const settings::Settings>(std::make_shared<settings::Settings>(*settings));
  };
  ports.settings_commit = [this](const settings::Settings& s) -> core::Status {
    *settings = s;
    ++commit_count;
    return {};
  };
  ports.sources.monitors = [this]() -> core::Result<std::vector<RadialMonitor>> { return monitors; };
  ports.sources.starred_notes = [this]() -> core::Result<size_t> { return starred.size(); };
  ports.window_find = [this] { return window_exists; };
  ports.window_ensure = [this] { return window_exists; };
  ports.window_scale = [] { return 1.0; };
  ports.window_position = [this](int32_t x, int32_t y) { hook_calls.push_back({"#position", {x, y}}); };
  ports.window_size = [this](int32_t w, int32_t h) { hook_calls.push_back({"#size", {w, h}}); };
  ports.window_show = [this] {
    hook_calls.push_back({"#show", nullptr});
    if (during_show) std::exchange(during_show, nullptr)();
  };
  ports.window_hide = [this] { hook_calls.push_back({"#hide", nullptr}); };
  ports.hook = [this](const std::string& f, const nlohmann::json& a) { hook_calls.push_back({f, a}); };
  ports.post = [this](std::function<void()> job) {
    std::lock_guard g(mu_);
    queue_.push_back(std::move(job));
  };
  ports.spawn = [this](std::function<void()> work) -> core::Status {
    std::lock_guard g(mu_);
    queue_.push_back(std::move(work));
    return {};
  };
  ports.clock = clock.get();
  ports.out = [this](const std::string& l) { out.push_back(l); };
  ports.err = [this](const std::string& l) { err.push_back(l); };
  ports.log = [this](app::LogLevel, const std::string& m) { logs.push_back(m); };
  ports.expansion_toggle_announced = [this] {
    ++announced_toggles;
    expansion_disabled = !expansion_disabled;
    emits.push_back({"expansion-disabled-changed", expansion_disabled});
    return expansion_disabled;
  };
  ports.expansion_set_quiet = [this](bool d) {
    ++quiet_sets;
    expansion_disabled = d;
  };
  ports.toggle_cue = [this](bool on) { cues.push_back(on); };
  ports.pop = [this](HsPop p) { pops.push_back(p); };
  ports.selected_text = [this] {
    if (during_selection_read) std::exchange(during_selection_read, nullptr)();
    return selection;
  };
  ports.stash = [this](const std::string& t) -> core::Status {
    if (!stash_result) return stash_result;
    stashed.push_back(t);
    return {};
  };
  ports.snippet_from_selection = [this]() -> core::Status {
    ++snippet_from_selection_calls;
    return {};
  };
  ports.emit = [this](const std::string& e, const nlohmann::json& p) -> core::Status {
    emits.push_back({e, p});
    return {};
  };
  ports.starred_notes = [this] { return starred; };
  ports.monitor_find = [this](const std::string& id) -> std::optional<RadialMonitor> {
    for (const auto& m : monitors)
      if (m.id == id) return m;
    return std::nullopt;
  };
  ports.monitor_apply = []() -> core::Status { return core::err("Monitor handling is only available on Windows"); };
  ports.hotswaps = [this] { return hotswap_list; };
  ports.add_swap = [this](const std::string& id, const std::string& text)
      -> core::Result<std::optional<didivovuv_hotswaps::Hotswap>> {
    for (auto& h : hotswap_list) {
      if (h.id != id) continue;
      for (const auto& s : h.swaps)
        if (s.replacement == text) return std::optional<didivovuv_hotswaps::Hotswap>();
      h.swaps.push_back({text});
      return std::optional<didivovuv_hotswaps::Hotswap>(h);
    }
    return core::err("Hotswap not found: " + id);
  };
}

RadialMenu& RadialFixture::menu() {
  if (!menu_) menu_ = std::make_unique<RadialMenu>(ports);
  return *menu_;
}

void RadialFixture::drain() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard g(mu_);
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    std::atomic<bool> done{false};
    std::thread t([&] {
      job();
      done.store(true);
    });
    const auto id = t.get_id();
    while (!done.load()) {
      if (clock->sleeping(id)) clock->advance(std::chrono::milliseconds(10));
      else std::this_thread::yield();
    }
    t.join();
  }
}

void RadialFixture::show_at_center() {
  RadialMenu& m = menu();
  ports.post([&m] { m.show(500, 500); });
  drain();
}

void RadialFixture::hover(double deg, double r) {
  const double a = deg * std::numbers::pi / 180.0, t = menu().size();
  menu().hit_test(500 + std::sin(a) * r * t, 500 - std::cos(a) * r * t);
}

std::vector<HookCall> RadialFixture::hooks(const std::string& function) const {
  std::vector<HookCall> found;
  for (const auto& h : hook_calls)
    if (h.function == function) found.push_back(h);
  return found;
}

bool RadialFixture::has_line(const std::vector<std::string>& lines, const std::string& text) const {
  for (const auto& l : lines)
    if (l == text) return true;
  return false;
}

bool RadialFixture::has_log(const std::string& text) const { return has_line(logs, text); }

}  // namespace quillon::radial_menu::testing

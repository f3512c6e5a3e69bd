#include "layout_enforcer/layout_enforcer.h"

#include <atomic>
#include <charconv>
#include <mutex>

#include <fmt/core.h>

#include "app/logger.h"
#include "core/thread.h"
#include "core/thread_group.h"

namespace quillon::layout_enforcer {

namespace {

constexpr const char* kTarget = "layout";
constexpr const char* kThreadName = "zorva-layout";

struct Enforcer {
  std::atomic<bool> running{false};
  std::atomic<uint64_t> generation{0};
  std::mutex mu;  // guards klid and last_thread
  std::optional<std::string> klid;
  std::optional<std::string> last_thread;
  core::ThreadGroup threads{kThreadName};
};

Enforcer& enforcer() {
  static auto* e = new Enforcer();  // never destroyed: settings may apply at exit
  return *e;
}

void log_info(const std::string& message) { app::session_log_line(app::LogLevel::Info, kTarget, message); }

// The thread of generation g. Selecting a layout is not possible here, so
// it only records that it ran and ends.
void enforcer_thread(uint64_t /*g*/) {
  Enforcer& e = enforcer();
  std::lock_guard lock(e.mu);
  e.last_thread = core::current_thread_name();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<std::string> layout_klid_normalize(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return fmt::format("{:08X}", value);
}

void keyboard_layout_enforcer_start(const settings::Settings& s) {
  std::optional<std::string> klid;
  if (s.forceKeyboardLayoutEnabled) klid = layout_klid_normalize(s.forcedKeyboardKlid);
  if (!klid) {
    keyboard_layout_enforcer_stop();
    return;
  }
  Enforcer& e = enforcer();
  {
    std::lock_guard lock(e.mu);
    e.klid = *klid;
  }
  if (e.running.exchange(true)) {
    log_info("enforcing keyboard " + *klid);
    return;
  }
  uint64_t g = ++e.generation;
  if (auto st = e.threads.spawn([g] { enforcer_thread(g); }); !st) {
    // Nothing is enforced without the thread: leave no flag behind.
    e.running = false;
    app::session_log_line(app::LogLevel::Error, kTarget, "failed to start the layout thread: " + st.error());
    return;
  }
  log_info("started, enforcing keyboard " + *klid);
}

void keyboard_layout_enforcer_stop() {
  Enforcer& e = enforcer();
  bool was_running = e.running.exchange(false);
  ++e.generation;
  {
    std::lock_guard lock(e.mu);
    e.klid.reset();
  }
  if (was_running) log_info("stopped");
}

LayoutEnforcerState layout_enforcer_state() {
  Enforcer& e = enforcer();
  LayoutEnforcerState out;
  out.running = e.running.load();
  out.generation = e.generation.load();
  std::lock_guard lock(e.mu);
  out.klid = e.klid;
  return out;
}

void layout_enforcer_wait_threads() { enforcer().threads.wait_idle(); }

std::optional<std::string> layout_enforcer_last_thread_name() {
  Enforcer& e = enforcer();
  std::lock_guard lock(e.mu);
  return e.last_thread;
}

nlohmann::ordered_json keyboard_layout_info_json(const KeyboardLayoutInfo& info) {
  nlohmann::ordered_json j;
  j["hkl"] = info.hkl;
  j["displayName"] = info.displayName;
  j["languageTag"] = info.languageTag;
  j["klid"] = info.klid;
  j["keyboardName"] = info.keyboardName;
  return j;
}

core::Result<nlohmann::ordered_json> get_installed_keyboard_layouts() { return core::err(kLayoutControlUnavailable); }

core::Result<nlohmann::ordered_json> get_current_keyboard_layout() { return core::err(kLayoutControlUnavailable); }

}  // namespace quillon::layout_enforcer

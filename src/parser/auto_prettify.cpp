#include "parser/auto_prettify.h"

#include <atomic>
#include <mutex>

#include "core/console.h"
#include "keyboard/hook_worker_pool.h"
#include "parser/text_transform.h"
#include "settings/store/settings_store.h"

namespace quillon::parser {

namespace {

struct State {
  std::atomic<bool> running{false};
  std::mutex mu;
  std::optional<core::SteadyTime> last_end;
};

State& state() {
  static auto* s = new State();
  return *s;
}

}  // namespace

bool auto_prettify_running() { return state().running.load(); }

std::optional<core::SteadyTime> auto_prettify_last_end() {
  std::lock_guard lock(state().mu);
  return state().last_end;
}

bool auto_prettify_start(int32_t target, const std::string& shortcut) {
  if (state().running.exchange(true)) return false;
  core::print_out("[AutoPrettify] Manual trigger via shortcut: {}", shortcut);
  uint64_t pid = target > 0 ? uint64_t(target) : 0;
  keyboard::hook_worker_post([pid] { auto_prettify_job(pid); });
  return true;
}

void auto_prettify_job(uint64_t target) {
  std::vector<std::string> parsers{"prettifier", "calculate_volume"};
  if (auto snap = settings::settings_snapshot(); snap.ok()) parsers = snap.value()->autoPrettifyParsers;
  text_command_run(target, parsers, std::nullopt);
  std::lock_guard lock(state().mu);
  state().running.store(false);
  state().last_end = core::clock().now();
}

keyboard::Verdict auto_prettify_key_step(keyboard::KeyCtx&) {
  return auto_prettify_running() ? keyboard::Verdict::Swallow : keyboard::Verdict::Continue;
}

keyboard::Verdict auto_prettify_button_step(keyboard::ButtonCtx&) {
  return auto_prettify_running() ? keyboard::Verdict::Swallow : keyboard::Verdict::Continue;
}

void auto_prettify_reset_for_testing() {
  std::lock_guard lock(state().mu);
  state().running.store(false);
  state().last_end.reset();
}

}  // namespace quillon::parser

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "keyboard/hook_worker_pool.h"
#include "keyboard/modal_mode.h"
#include "platform/macos/tap/swallowable_keys.h"

namespace quillon::keyboard {

namespace {

std::atomic<const ModalModeList*> g_modes{new ModalModeList()};
// Replaced lists are kept, like the modes: a mode may be announcing itself.
std::atomic<const std::vector<ModeReaction>*> g_mode_reactions{new std::vector<ModeReaction>()};

struct Serial {
  std::mutex mu;
  std::deque<std::function<void()>> jobs;
  bool running = false;
};
Serial& serial() {
  static auto* s = new Serial;
  return *s;
}

void serial_run() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard g(serial().mu);
      if (serial().jobs.empty()) {
        serial().running = false;
        return;
      }
      job = std::move(serial().jobs.front());
      serial().jobs.pop_front();
    }
    job();
    // A mode entered or left changes which keys may be swallowed.
    platform::macos::swallowable_keys_refresh();
  }
}

struct TriggerStamp {
  std::mutex mu;
  std::optional<core::SteadyTime> at;
};
TriggerStamp& trigger_stamp() {
  static auto* t = new TriggerStamp;
  return *t;
}

}  // namespace

void modal_modes_set(ModalModeList modes) {
  g_modes.store(new ModalModeList(std::move(modes)), std::memory_order_release);
}

const ModalModeList& modal_modes() { return *g_modes.load(std::memory_order_acquire); }

void mode_reactions_set(std::vector<ModeReaction> reactions) {
  g_mode_reactions.store(new std::vector<ModeReaction>(std::move(reactions)), std::memory_order_release);
}

const std::vector<ModeReaction>& mode_reactions() { return *g_mode_reactions.load(std::memory_order_acquire); }

void modal_mode_entered(std::string_view mode) {
  for (const auto& r : mode_reactions())
    if (r.entered) r.entered(mode);
}

void modal_mode_left(std::string_view mode) {
  for (const auto& r : mode_reactions())
    if (r.left) r.left(mode);
}

std::vector<std::string> modal_modes_missing(const std::vector<std::string_view>& required) {
  const ModalModeList& have = modal_modes();
  std::vector<std::string> out;
  size_t at = 0;
  for (auto name : required) {
    size_t i = at;
    while (i < have.size() && have[i]->name() != name) ++i;
    if (i == have.size()) {
      out.emplace_back(name);
      continue;
    }
    at = i + 1;
  }
  return out;
}

ModalMode* modal_mode(std::string_view name) {
  for (const auto& m : modal_modes())
    if (m->name() == name) return m.get();
  return nullptr;
}

bool modal_mode_active(std::string_view name) {
  const ModalMode* m = modal_mode(name);
  return m && m->active();
}

bool modal_modes_any_active() {
  for (const auto& m : modal_modes())
    if (m->active()) return true;
  return false;
}

bool modal_modes_any_active(ModalMode::Kind kind) {
  for (const auto& m : modal_modes())
    if (m->kind() == kind && m->active()) return true;
  return false;
}

ModalMode* modal_text_taker() {
  for (const auto& m : modal_modes())
    if (m->active() && m->takes_text()) return m.get();
  return nullptr;
}

bool modal_type_char(platform::macos::Key key, const std::optional<std::string>& ch, bool shift) {
  for (const auto& m : modal_modes())
    if (m->active() && m->type_char(key, ch, shift)) return true;
  return false;
}

void modal_space_released() {
  for (const auto& m : modal_modes())
    if (m->active()) m->space_released();
}

bool modal_handoff_active() {
  for (const auto& m : modal_modes())
    if (m->active() && m->handed_off()) return true;
  return false;
}

void modal_handoff_escaped() {
  for (const auto& m : modal_modes())
    if (m->active() && m->handed_off()) m->handoff_escaped();
}

void modal_modes_close(std::initializer_list<ModalMode::Kind> kinds) {
  for (const auto& m : modal_modes())
    for (auto k : kinds)
      if (m->kind() == k) {
        m->close();
        break;
      }
}

void modal_serial_post(std::function<void()> job) {
  bool start = false;
  {
    std::lock_guard g(serial().mu);
    serial().jobs.push_back(std::move(job));
    start = !std::exchange(serial().running, true);
  }
  if (start) hook_worker_post(serial_run);
}

void mode_trigger_stamp(core::SteadyTime at) {
  std::lock_guard g(trigger_stamp().mu);
  trigger_stamp().at = at;
}

std::optional<core::SteadyTime> mode_trigger_take() {
  std::lock_guard g(trigger_stamp().mu);
  auto at = trigger_stamp().at;
  trigger_stamp().at.reset();
  return at;
}

}  // namespace quillon::keyboard

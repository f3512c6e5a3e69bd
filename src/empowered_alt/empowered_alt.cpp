#include "empowered_alt/empowered_alt.h"

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "app/logger.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_names.h"
#include "keyboard/key_tap_jobs.h"
#include "modifier_overlay/modifier_overlay.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/store/settings_store.h"
#include "windows/page_events.h"

namespace quillon::empowered_alt {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

namespace {

struct AltState {
  std::atomic<bool> held{false};
  std::mutex mu;  // guards sequence
  std::string sequence;
};
AltState& alt_state() {
  static auto* s = new AltState;
  return *s;
}

// Outputs run on the hook-worker pool one after another, in the order the
// keys fired them (two pool jobs could otherwise tap out of order).
struct OutputQueue {
  std::mutex mu;
  std::deque<std::function<void()>> jobs;
  bool running = false;
};
OutputQueue& outputs() {
  static auto* q = new OutputQueue;
  return *q;
}

void outputs_run() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard g(outputs().mu);
      if (outputs().jobs.empty()) {
        outputs().running = false;
        return;
      }
      job = std::move(outputs().jobs.front());
      outputs().jobs.pop_front();
    }
    job();
  }
}

void output_post(std::function<void()> job) {
  bool start = false;
  {
    std::lock_guard g(outputs().mu);
    outputs().jobs.push_back(std::move(job));
    start = !std::exchange(outputs().running, true);
  }
  if (start) hook_worker_post(outputs_run);
}

void tap_post(std::string output) {
  output_post([o = std::move(output)]() mutable { named_key_tap_job(std::move(o)); });
}

const std::string* find_in(const settings::KeyMap& m, std::string_view key) {
  auto it = m.find(std::string(key));
  return it == m.end() ? nullptr : &it->second;
}

// Shift held: the supercharged map first, then the plain one.
const std::string* lookup(const settings::EmpoweredAltProfile& p, std::string_view key, bool shift) {
  if (shift)
    if (const auto* o = find_in(p.superchargedMappings, key)) return o;
  return find_in(p.mappings, key);
}

// A key of the map that starts with `prefix` and is longer than it.
bool has_longer_key(const settings::KeyMap& m, std::string_view prefix) {
  auto it = m.lower_bound(std::string(prefix));
  if (it != m.end() && it->first == prefix) ++it;
  return it != m.end() && it->first.size() > prefix.size() && std::string_view(it->first).starts_with(prefix);
}

// A key of the map that starts with `prefix` (or equals it).
bool has_key_starting(const settings::KeyMap& m, std::string_view prefix) {
  auto it = m.lower_bound(std::string(prefix));
  return it != m.end() && std::string_view(it->first).starts_with(prefix);
}

void fire(const std::string& label, const std::string& output, bool popup_visible) {
  app::session_log_line(app::LogLevel::Debug, "empowered_alt",
                        "immediate-fire key=" + label + " target=" + output +
                            " popup_visible=" + (popup_visible ? "true" : "false"));
  if (popup_visible) {
    auto key = key_name_parse(output);
    const char* event = nullptr;
    if (key && *key == Key::UpArrow) event = "select-previous";
    if (key && *key == Key::DownArrow) event = "select-next";
    if (event) {
      app::session_log_line(app::LogLevel::Debug, "empowered_alt",
                             std::string("popup-nav ") + event + " (target=" + output + ")");
      output_post([e = std::string(event)] { windows::emit_to_pages(e, nullptr); });
      return;
    }
  }
  tap_post(output);
}

}  // namespace

bool brutaloid_covers_left(const settings::Settings& s) {
  return s.brutaloidEnabled && (s.brutaloidVariant == "full" || s.brutaloidHalfKey == "left");
}

std::shared_ptr<const settings::EmpoweredAltProfile> active_empowered_alt_profile(const settings::Settings& s) {
  if (!s.empoweredAltActiveProfileId || s.empoweredAltActiveProfileId->empty()) return nullptr;
  auto data = settings::empowered_alt_published();
  if (!data) return nullptr;
  for (const auto& p : data->items)
    if (p.id == *s.empoweredAltActiveProfileId)
      return std::shared_ptr<const settings::EmpoweredAltProfile>(data, &p);
  return nullptr;
}

AltPressOutcome empowered_alt_press_decide(const settings::EmpoweredAltProfile& p, std::string& sequence,
                                           std::string_view label, bool shift) {
  if (sequence.empty()) {
    const std::string* m = lookup(p, label, shift);
    const bool longer = has_longer_key(p.mappings, label) || has_longer_key(p.superchargedMappings, label);
    if (!longer && m) return {AltPressOutcome::Fire, *m};
  }
  std::string s = sequence;
  s.append(label);
  if (has_key_starting(p.mappings, s) || has_key_starting(p.superchargedMappings, s)) {
    sequence = std::move(s);
    return {AltPressOutcome::Collected, {}};
  }
  return {AltPressOutcome::Dropped, {}};
}

std::optional<std::string> empowered_alt_resolve(const settings::EmpoweredAltProfile& p, std::string_view sequence,
                                                 bool shift) {
  for (size_t i = 0; i < sequence.size(); ++i) {
    if ((static_cast<unsigned char>(sequence[i]) & 0xC0) == 0x80) continue;  // inside a character
    if (const auto* o = lookup(p, sequence.substr(i), shift)) return *o;
  }
  return std::nullopt;
}

bool empowered_alt_held() { return alt_state().held.load(); }

std::string empowered_alt_sequence() {
  std::lock_guard g(alt_state().mu);
  return alt_state().sequence;
}

void empowered_alt_reset() {
  alt_state().held.store(false);
  std::lock_guard g(alt_state().mu);
  alt_state().sequence.clear();
}

Verdict empowered_alt_step(KeyCtx& c) {
  auto& a = alt_state();
  // Cheap test first: most keys arrive without the left Option key.
  if (c.key != Key::Alt && !a.held.load()) return Verdict::Continue;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return Verdict::Continue;
  const settings::Settings& s = *snap.value();
  if (!s.empoweredAltEnabled || brutaloid_covers_left(s)) return Verdict::Continue;
  if (c.key == Key::Alt) {
    a.held.store(true);
    {
      std::lock_guard g(a.mu);
      a.sequence.clear();
    }
    modifier_overlay::modifier_overlay_refresh_from(c.st);
    return Verdict::Continue;
  }
  if (c.key == Key::ShiftLeft || c.key == Key::ShiftRight) return Verdict::Continue;
  auto label = key_label(c.key);
  if (!label) return Verdict::Continue;
  auto profile = active_empowered_alt_profile(s);
  if (!profile) return Verdict::Swallow;
  AltPressOutcome out;
  {
    std::lock_guard g(a.mu);
    out = empowered_alt_press_decide(*profile, a.sequence, *label, c.st.shift_held);
  }
  if (out.kind == AltPressOutcome::Fire) fire(*label, out.output, c.flags.popup_visible.load());
  return Verdict::Swallow;
}

Verdict empowered_alt_release_step(KeyCtx& c) {
  auto& a = alt_state();
  if (c.key != Key::Alt || !a.held.load()) return Verdict::Continue;
  std::string sequence;
  {
    std::lock_guard g(a.mu);
    sequence.swap(a.sequence);
  }
  if (!sequence.empty()) {
    auto snap = settings::settings_snapshot();
    auto profile = snap.ok() ? active_empowered_alt_profile(*snap.value()) : nullptr;
    if (profile)
      if (auto out = empowered_alt_resolve(*profile, sequence, c.st.shift_held)) tap_post(*out);
  }
  a.held.store(false);
  modifier_overlay::modifier_overlay_refresh_from(c.st);
  return Verdict::Continue;
}

}  // namespace quillon::empowered_alt

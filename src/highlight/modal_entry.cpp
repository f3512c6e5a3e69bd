#include "highlight/modal_entry.h"

#include "app/logger.h"
#include "core/clock.h"
#include "core/thread_group.h"
#include "core/utf8.h"
#include "halfqwerty/halfqwerty.h"
#include "halfqwerty/key_substitutions.h"
#include "highlight/range_copy.h"
#include "keyboard/command_layers.h"
#include "keyboard/hook_state.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/popup_flag.h"
#include "keyboard/key_names.h"
#include "keyboard/modal_layer.h"
#include "keyboard/modal_mode.h"
#include "keyboard/shortcut.h"
#include "madness/key_batches.h"
#include "platform/macos/pointer/mouse_clicks.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/vision/ocr_probe.h"
#include "settings/store/settings_store.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "typing_feedback/musical_notes.h"
#include "windows/activation_trace.h"
#include "windows/command_overlay.h"
#include "windows/overlay_pool.h"

namespace quillon::highlight {

namespace {

using keyboard::Verdict;
using Key = platform::macos::Key;

shell::App* app_handle() {
  auto* p = shell::global_app_handle().get();
  return p ? *p : nullptr;
}

core::ThreadGroup& threads() {
  static auto* t = new core::ThreadGroup("highlight");
  return *t;
}

HighlightPorts program_ports(HighlightLinks links) {
  HighlightPorts p;
  p.settings = [] {
    HighlightSettings out;
    auto snap = settings::settings_snapshot();
    if (!snap.ok()) return out;
    const auto& s = **snap;
    out.autoinit_query = s.highlightAutoinitQuery;
    out.labeled_query = s.highlightLabeledQuery;
    out.autopick = s.highlightAutopick;
    out.madness_enabled = s.madnessModeEnabled;
    out.power_user_enabled = s.powerUserNavEnabled;
    return out;
  };
  p.emit_state = [](const nlohmann::ordered_json& j) { shell::emit("highlight-state", j); };
  p.emit_highlights = [](const nlohmann::ordered_json& j) {
    windows::command_overlay_emit("highlight-highlights", j);
  };
  p.show = []() -> uint64_t {
    const uint64_t gen = windows::activation_trace_start("highlight", keyboard::mode_trigger_take());
    keyboard::modal_layer_last_entered().store(static_cast<uint8_t>(keyboard::ModalLayer::Highlight));
    keyboard::modal_mode_entered("highlight");
    if (auto* hook = keyboard::hook_shared()) keyboard::expansion_popup_dismiss(&hook->flags.popup_visible);
    if (shell::App* app = app_handle()) {
      auto out = windows::command_overlay_show(*app, windows::kOverlayUserHighlight);
      windows::activation_trace_prepared(out.created, out.placed, out.monitors);
      windows::activation_trace_emit();
      windows::overlay_windows_show(out.labels);
      windows::activation_trace_revealed();
    }
    return gen;
  };
  p.hide_before_state = [] {
    windows::activation_trace_finish("highlight");
    keyboard::modal_layer_clear(keyboard::ModalLayer::Highlight);
  };
  p.hide_after_state = [] {
    if (auto* m = highlight_registered()) m->hold_clear();
    keyboard::modal_mode_left("highlight");
    halfqwerty::halfqwerty_tint_refresh();
    if (shell::App* app = app_handle()) windows::command_overlay_release(*app, windows::kOverlayUserHighlight);
  };
  p.recognise = [](uint64_t limit_ms) {
    auto report = platform::macos::ocr_with_timeout(limit_ms);
    madness::ScreenCapture out;
    out.ok = report.success;
    out.source = report.source;
    out.error = report.error.value_or("");
    for (const auto& w : report.words) out.words.push_back({w.text, w.x, w.y, w.w, w.h});
    return out;
  };
  p.scope = [] { return madness::madness_screen_scope_folded(); };
  p.scope_set = [](std::optional<std::vector<ScopeWord>> w) { madness::madness_screen_scope_set(std::move(w)); };
  p.mode_exit = [](std::string_view name) {
    if (auto* m = keyboard::modal_mode(name)) m->exit();
  };
  p.mode_enter = [](std::string_view name, std::string_view invoker) {
    if (auto* m = keyboard::modal_mode(name)) m->enter(invoker);
  };
  p.mode_active = [](std::string_view name) { return keyboard::modal_mode_active(name); };
  p.cue = [](std::string_view notes) { typing_feedback::musical_notes_play(notes); };
  p.log = [](app::LogLevel level, std::string_view target, const std::string& msg) {
    app::session_log_line(level, target, msg);
  };
  p.indent_line = [](bool outdent) {
    if (outdent)
      madness::madness_tab_keys(true, 1);
    else
      madness::madness_indent_line(1);
  };
  p.range_copy = [](const ScopeWord& a, const ScopeWord& b, const std::vector<ScopeWord>& words) {
    return range_copy(range_copy_platform_ports(), a, b, words);
  };
  p.click = [](uint8_t kind, int32_t x, int32_t y) -> core::Status {
    auto [px, py] = platform::macos::pixels_to_points(x, y);
    switch (kind) {
      case 1: return platform::macos::mouse_click_at(1, px, py);
      case 2: return platform::macos::mouse_click_at(2, px, py);
      case 3: return platform::macos::mouse_double_click_at(px, py);
      default: return platform::macos::mouse_click_at(0, px, py);
    }
  };
  // Neither exists on this platform.
  p.detect_images = []() -> core::Result<ImageDetection> {
    return core::err("Image detection only available on Windows");
  };
  p.copy_image = [](const ImageRegion&) -> core::Status { return core::err("Image copy only available on Windows"); };
  p.inverter_active = [] { return halfqwerty::inverter_active().load(); };
  p.space_tap_clear = [] {};
  p.madness_probe_kick = [refresh = std::move(links.madness_refresh)] {
    // Without the application handle nothing more happens.
    if (app_handle() && refresh) refresh();
  };
  p.sleep = [](std::chrono::milliseconds d) { core::clock().sleep_for(d); };
  p.spawn = [](std::string name, std::function<void()> body) {
    return threads().spawn_named(std::move(name), std::move(body));
  };
  return p;
}

bool modifier_key(Key k) {
  switch (k.code) {
    case Key::Alt: case Key::AltGr: case Key::ControlLeft: case Key::ControlRight: case Key::MetaLeft:
    case Key::MetaRight: case Key::ShiftLeft: case Key::ShiftRight: case Key::CapsLock:
      return true;
    default:
      return false;
  }
}

std::optional<char32_t> first_char(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  auto cps = core::utf8_to_u32(*text);
  if (cps.empty()) return std::nullopt;
  return cps.front();
}

void post_key(HighlightKey k) {
  keyboard::modal_serial_post([k] {
    if (auto* m = highlight_registered()) m->mode().handle_key(k, false);
  });
}

}  // namespace

bool HighlightModalMode::type_char(Key key, const std::optional<std::string>& ch, bool shift) {
  HighlightKey k;
  k.key = key;
  k.payload = key.number;
  k.ch = first_char(ch);
  k.shift = shift;
  keyboard::modal_serial_post([this, k] { mode_.handle_key(k, false); });
  return true;
}

void HighlightModalMode::hold_set(Key key) {
  std::lock_guard g(hold_mu_);
  hold_ = key;
}

void HighlightModalMode::hold_clear() {
  std::lock_guard g(hold_mu_);
  hold_.reset();
}

bool HighlightModalMode::hold_released(Key key) {
  std::lock_guard g(hold_mu_);
  if (!hold_ || !(*hold_ == key)) return false;
  hold_.reset();
  return true;
}

void HighlightModalMode::enter(std::string_view invoker) { mode_.enter(invoker_from_mode(invoker)); }
void HighlightModalMode::exit() { mode_.exit_with_invoker(); }

std::shared_ptr<keyboard::ModalMode> highlight_modal_mode(HighlightLinks links) {
  return std::make_shared<HighlightModalMode>(program_ports(std::move(links)));
}

HighlightModalMode* highlight_registered() {
  return dynamic_cast<HighlightModalMode*>(keyboard::modal_mode("highlight"));
}

void highlight_force_exit() {
  if (auto* m = highlight_registered(); m && m->active()) m->mode().exit();
}

void highlight_overlay_ready(const std::string& label) {
  if (auto* m = highlight_registered()) m->mode().overlay_ready(label);
}

void highlight_enter_job() {
  keyboard::modal_serial_post([] {
    if (auto* m = highlight_registered()) m->enter("");
  });
}

Verdict highlight_trigger(keyboard::KeyCtx& c) {
  auto* m = highlight_registered();
  if (!m) return Verdict::Continue;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return Verdict::Continue;
  const auto& s = **snap;
  if (!s.highlightModeEnabled || !s.highlightModeShortcut || s.highlightModeShortcut->empty())
    return Verdict::Continue;
  if (s.highlightModeTriggerMode == "hold") {
    if (keyboard::shortcut_key(*s.highlightModeShortcut) != c.key) return Verdict::Continue;
    if (m->active()) return Verdict::Swallow;
    m->hold_set(c.key);
    keyboard::modal_serial_post([m] { m->enter(""); });
    return Verdict::Swallow;
  }
  const keyboard::KeyChord press{c.key, c.st.ctrl_held, c.st.alt_held, c.st.shift_held, c.st.cmd_held};
  if (!keyboard::shortcut_matches(press, *s.highlightModeShortcut)) return Verdict::Continue;
  keyboard::modal_serial_post([m] {
    if (m->active())
      m->mode().exit();
    else
      m->enter("");
  });
  return Verdict::Swallow;
}

Verdict highlight_keys_down(keyboard::KeyCtx& c) {
  auto* m = highlight_registered();
  // The mode's own operations click and copy while it runs; their events are
  // marked and never routed, so every key here is the person's.
  if (!m || !m->active()) return Verdict::Continue;
  auto& st = c.st;
  switch (c.key.code) {
    case Key::ControlLeft: case Key::ControlRight: st.ctrl_held = true; break;
    case Key::Alt: case Key::AltGr: st.alt_held = true; break;
    case Key::MetaLeft: case Key::MetaRight: st.cmd_held = true; break;
    case Key::ShiftLeft: case Key::ShiftRight: st.shift_held = true; break;
    default: break;
  }
  if (modifier_key(c.key)) return Verdict::Swallow;
  if (c.key == Key::Space) {
    if (!st.space_held) m->space_alone.store(true);
    st.space_held = true;
    return Verdict::Swallow;
  }
  m->space_alone.store(false);
  if (c.key == Key::Escape) {
    keyboard::modal_serial_post([m] { m->mode().exit(); });
    return Verdict::Swallow;
  }
  HighlightKey k{c.key, c.key.number,
                 first_char(keyboard::key_char_or_us(keyboard::event_text_char(c.event.name), c.key, false)),
                 st.ctrl_held, st.alt_held, st.shift_held, st.cmd_held, st.space_held};
  post_key(k);
  return Verdict::Swallow;
}

Verdict highlight_keys_up(keyboard::KeyCtx& c) {
  auto* m = highlight_registered();
  if (!m || !m->active()) return Verdict::Continue;
  auto& st = c.st;
  switch (c.key.code) {
    case Key::Space:
      st.space_held = false;
      if (m->space_alone.exchange(false))
        keyboard::modal_serial_post([m] { (void)m->mode().space_tap_accept(); });
      break;
    case Key::Alt: case Key::AltGr: st.alt_held = false; break;
    case Key::MetaLeft: case Key::MetaRight: st.cmd_held = false; break;
    case Key::ShiftLeft: case Key::ShiftRight: st.shift_held = false; break;
    case Key::ControlLeft: case Key::ControlRight: st.ctrl_held = false; break;
    default: break;
  }
  return Verdict::Swallow;
}

}  // namespace quillon::highlight

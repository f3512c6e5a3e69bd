#include "parser/durozivevo.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include <nlohmann/json.hpp>

#include "auth/auth_session.h"
#include "core/clock.h"
#include "core/console.h"
#include "keyboard/hook_worker_pool.h"
#include "parser/parser_commands.h"
#include "parser/report_text.h"
#include "platform/macos/inject/send_paste_chord.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "settings/store/settings_store.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"
#include "windows/window_access.h"

namespace quillon::parser {

namespace {

using namespace std::chrono_literals;
namespace mac = platform::macos;

constexpr const char* kPickerLabel = "holy-parser-picker";

struct State {
  std::atomic<bool> active{false};
  std::mutex mu;  // phase and pending text
  HolyPhase phase = HolyPhase::Idle;
  std::optional<std::string> pending;
  std::mutex override_mu;
  std::optional<std::string> override_name;
};

State& state() {
  static auto* s = new State();
  return *s;
}

std::optional<std::string> take_override() {
  std::lock_guard lock(state().override_mu);
  return std::exchange(state().override_name, std::nullopt);
}

// Empties the pending text and goes idle without a line of its own.
void end_phases() {
  std::lock_guard lock(state().mu);
  state().pending.reset();
  state().phase = HolyPhase::Idle;
  state().active.store(false);
}

std::string list_text(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "\"" + names[i] + "\"";
  }
  return out + "]";
}

struct RunSettings {
  std::vector<std::string> parsers{"prettifier", "calculate_volume", "group_estenosis_foraminal",
                                   "group_raquiestenosis"};
  bool autoparse = false;
  std::optional<std::string> smart_template;
};

RunSettings run_settings() {
  RunSettings r;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return r;
  const settings::Settings& s = *snap.value();
  r.parsers = s.duroZivevoParsers;
  r.autoparse = s.duroZivevoAutoparse;
  r.smart_template = s.duroZivevoSmartTemplate;
  return r;
}

void fail_run(const std::string& reason) {
  core::print_err("[DuroZivevo] Selection/parse failed: {}", reason);
  holy_parser_state_clear();
}

}  // namespace

bool holy_parser_active() { return state().active.load(); }

HolyPhase holy_parser_phase() {
  std::lock_guard lock(state().mu);
  return state().phase;
}

std::optional<std::string> holy_parser_pending_text() {
  std::lock_guard lock(state().mu);
  return state().pending;
}

void holy_parser_activate() {
  {
    std::lock_guard lock(state().mu);
    state().pending.reset();
    state().phase = HolyPhase::WaitingSelection;
    state().active.store(true);
  }
  core::print_out("[DuroZivevo] Cursor change not implemented on this platform");
  core::print_out("[DuroZivevo] Activated - waiting for selection click");
}

void holy_parser_state_clear() {
  end_phases();
  core::print_out("[DuroZivevo] State cleared");
}

void holy_parser_template_override_set(std::optional<std::string> name) {
  std::lock_guard lock(state().override_mu);
  state().override_name = std::move(name);
}

std::optional<std::string> holy_parser_template_override() {
  std::lock_guard lock(state().override_mu);
  return state().override_name;
}

void holy_parser_run() {
  core::clock().sleep_for(150ms);
  auto got = mac::textacq_get_all_text();
  if (trim(got.text).empty()) return fail_run("No text selected");
  core::print_out("[DuroZivevo] Captured {} chars via '{}'", got.text.size(), got.method);

  std::optional<std::string> override_name = take_override();
  RunSettings cfg = run_settings();
  std::optional<std::string> smart = override_name ? override_name : cfg.smart_template;
  core::print_out("[DuroZivevo] Parsing with {}, autoparse: {}, smart_template: {}", list_text(cfg.parsers),
                  cfg.autoparse, smart.value_or("none"));
  ParseResult parsed = report_parsers_run(got.text, cfg.parsers);
  core::print_out("[DuroZivevo] Parsed {} chars -> {} chars, changes_made: {}", got.text.size(),
                  parsed.output.size(), parsed.changes_made);
  std::string text = std::move(parsed.output);

  if (smart) {
    core::print_out("[DuroZivevo] Applying smart template: {}", *smart);
    auto list = report_template_cache_get();
    if (!list) core::print_err("[DuroZivevo] Failed to load templates: {}", list.error());
    const ReportTemplate* found = nullptr;
    if (list)
      for (const auto& t : list.value())
        if (t.snippet == *smart) {
          found = &t;
          break;
        }
    if (!found) {
      core::print_err("[DuroZivevo] Smart template '{}' not found, using parsers-only output", *smart);
    } else {
      TemplateParseResult r = report_template_apply(text, *found);
      core::print_out("[DuroZivevo] Template applied: {} findings, {} acute", r.hallazgos.size(),
                      r.acute_findings.size());
      text = join_lines(r.hallazgos);
    }
  }

  if (!cfg.autoparse) {
    {
      std::lock_guard lock(state().mu);
      // A cancel while the run was busy wins: nothing is held for a paste
      // click that will never be routed.
      if (!state().active.load()) {
        core::print_out("[DuroZivevo] Cancelled during the run, result dropped");
        return;
      }
      state().pending = text;
      state().phase = HolyPhase::WaitingPaste;
    }
    core::print_out("[DuroZivevo] Cursor change not implemented on this platform");
    core::print_out("[DuroZivevo] Parsed text ready - waiting for paste click");
    return;
  }

  core::print_out("[DuroZivevo] Autoparse enabled - replacing text in place");
  if (auto set = mac::clipboard_set_text(text); !set) {
    core::print_err("[DuroZivevo] Autoparse failed to set clipboard: {}", set.error());
    holy_parser_state_clear();
    return;
  }
  core::clock().sleep_for(50ms);
  auto pasted = select_all_and_paste();
  holy_parser_state_clear();
  if (!pasted) {
    // Keys that could not be posted left the field as it was.
    core::print_err("[DuroZivevo] Autoparse failed to paste: {}", pasted.error());
    shell::emit("holy-parser-complete",
                nlohmann::ordered_json{{"success", false}, {"chars", text.size()}, {"autoparse", true}});
    return;
  }
  shell::emit("holy-parser-complete",
              nlohmann::ordered_json{{"success", true}, {"chars", text.size()}, {"autoparse", true}});
  core::print_out("[DuroZivevo] Autoparse completed - {} chars replaced in place", text.size());
}

void holy_parser_paste_back(const std::string& text) {
  core::clock().sleep_for(150ms);
  bool success = false;
  if (auto set = mac::clipboard_set_text(text); !set) {
    core::print_err("[DuroZivevo] Failed to set clipboard");
  } else {
    core::clock().sleep_for(30ms);
    if (auto chord = mac::send_paste_chord(); chord) {
      success = true;
      core::print_out("[DuroZivevo] Parsed text pasted successfully ({} chars)", text.size());
    } else {
      core::print_err("[DuroZivevo] Failed to paste: {}", chord.error());
    }
  }
  shell::emit("holy-parser-complete", nlohmann::ordered_json{{"success", success}, {"chars", text.size()}});
}

void cmd_trigger_holy_parser() {
  if (!auth::session_verified_recently()) {
    core::print_out("[DuroZivevo] Not authenticated, ignoring");
    return;
  }
  core::print_out("[DuroZivevo] Triggering Holy Parser...");
  holy_parser_activate();
}

void cmd_cancel_holy_parser() {
  core::print_out("[DuroZivevo] Cancelling via command");
  holy_parser_state_clear();
}

bool cmd_is_holy_parser_active() { return holy_parser_active(); }

void cmd_show_holy_parser_picker() {
  if (!auth::session_verified_recently()) {
    core::print_out("[DuroZivevo] Not authenticated, ignoring picker");
    return;
  }
  core::print_out("[DuroZivevo] Showing template picker...");
  auto* const* app = shell::global_app_handle().get();
  if (!app || !*app) {
    core::print_err("[DuroZivevo] Template picker unavailable: no application");
    return;
  }
  auto window = windows::window_get_or_create(**app, kPickerLabel);
  if (!window) {
    core::print_err("[DuroZivevo] Template picker unavailable: {}", window.error());
    return;
  }
  auto& w = **window;
  auto frame = w.frame();
  w.set_position((shell::kDesktopWidth - frame.width) / 2, (shell::kDesktopHeight - frame.height) / 2);
  w.show();
  w.set_focus();
}

void cmd_trigger_holy_parser_with_template(const std::optional<std::string>& name) {
  if (!auth::session_verified_recently()) {
    core::print_out("[DuroZivevo] Not authenticated, ignoring");
    return;
  }
  core::print_out("[DuroZivevo] Triggering Holy Parser with template: {}", name.value_or("none"));
  holy_parser_template_override_set(name);
  holy_parser_activate();
}

keyboard::Verdict durozivevo_escape_step(keyboard::KeyCtx& c) {
  if (c.key != keyboard::Key::Escape || !holy_parser_active()) return keyboard::Verdict::Continue;
  core::print_out("[DuroZivevo] Escape pressed - cancelling");
  holy_parser_state_clear();
  return keyboard::Verdict::Swallow;
}

keyboard::Verdict durozivevo_click_step(keyboard::ButtonCtx& c) {
  using keyboard::Verdict;
  using mac::Button;
  if (!holy_parser_active()) return Verdict::Continue;
  if (c.button != Button::Left && c.button != Button::Right) return Verdict::Continue;
  HolyPhase phase = holy_parser_phase();
  if (phase == HolyPhase::WaitingSelection) {
    if (c.button == Button::Right) {
      core::print_out("[DuroZivevo] Right click - cancelling selection phase");
      holy_parser_state_clear();
      return Verdict::Swallow;
    }
    core::print_out("[DuroZivevo] First click - selecting all and copying");
    keyboard::hook_worker_post(holy_parser_run);
    return Verdict::Pass;
  }
  if (phase == HolyPhase::WaitingPaste) {
    if (c.button == Button::Right) {
      core::print_out("[DuroZivevo] Right click - cancelling paste phase");
      holy_parser_state_clear();
      return Verdict::Swallow;
    }
    core::print_out("[DuroZivevo] Second click - pasting parsed content");
    std::optional<std::string> text;
    {
      std::lock_guard lock(state().mu);
      text = std::exchange(state().pending, std::nullopt);
    }
    end_phases();
    core::print_out("[DuroZivevo] Text consumed, state cleared");
    if (text) keyboard::hook_worker_post([t = std::move(*text)] { holy_parser_paste_back(t); });
    return Verdict::Pass;
  }
  return Verdict::Continue;
}

void holy_parser_reset_for_testing() {
  end_phases();
  holy_parser_template_override_set(std::nullopt);
}

}  // namespace quillon::parser

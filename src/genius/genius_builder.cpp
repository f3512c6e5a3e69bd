#include "genius/genius_builder.h"

#include <algorithm>

#include "app/logger.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/utf8.h"
#include "expansion/delivery/cursor_pipeline.h"
#include "expansion/delivery/expansion_timing.h"
#include "expansion/delivery/newline_flash.h"
#include "expansion/expansion_check.h"
#include "expansion/genius_form.h"
#include "genius/genius_assembly.h"
#include "genius/genius_parts.h"
#include "genius/genius_store.h"
#include "genius/parser/template_parser.h"
#include "keyboard/input_modes.h"
#include "keyboard/pointer_cache.h"
#include "typing_feedback/time_saved.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/panels/panel_convert.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "platform/macos/workspace/running_apps.h"
#include "settings/store/settings_store.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"
#include "windows/window_access.h"

namespace quillon::genius {

namespace {

namespace mac = platform::macos;
using std::chrono::milliseconds;

constexpr uint16_t kKeycodeSpace = 49, kKeycodeReturn = 36;
// The builder's size (the window table's) and its gap below the caret.
constexpr int32_t kBuilderWidth = 650, kBuilderHeight = 500, kCaretGap = 24;

void sleep_for(milliseconds d) { core::clock().sleep_for(d); }

void key_tap(uint16_t keycode) {
  (void)mac::post_key_event(keycode, true, 0);
  sleep_for(milliseconds(5));
  (void)mac::post_key_event(keycode, false, 0);
}

std::string trim_white(const std::string& s) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t b = 0, e = s.size();
  while (b < e && white(s[b])) ++b;
  while (e > b && white(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::pair<int32_t, int32_t> caret_point() {
  auto parts = genius_parts();
  if (parts.caret_point)
    if (auto p = parts.caret_point()) return *p;
  auto p = keyboard::pointer_location_cached();
  if (p.first == 0 && p.second == 0) return {kFallbackCaretX, kFallbackCaretY};
  return p;
}

// Below the caret, or above it when the form would leave the desktop.
std::pair<int32_t, int32_t> builder_position(int32_t x, int32_t y) {
  int32_t left = std::clamp(x, 0, shell::kDesktopWidth - kBuilderWidth);
  int32_t top = y + kCaretGap;
  if (top + kBuilderHeight > shell::kDesktopHeight) top = std::max(0, y - kCaretGap - kBuilderHeight);
  return {left, top};
}

shell::App* app_handle() {
  auto* const* app = shell::global_app_handle().get();
  return app ? *app : nullptr;
}

// Shows the window as a focusable panel; false when there is none.
bool show_builder_window(int32_t caret_x, int32_t caret_y) {
  shell::App* app = app_handle();
  if (!app) return false;
  auto window = windows::window_get_or_create(*app, kBuilderLabel);
  if (!window) {
    app::session_log_line(app::LogLevel::Warn, "genius", "builder window unavailable: " + window.error());
    return false;
  }
  auto& w = **window;
  mac::panel_convert_nonactivating(*w.native(), mac::kPopUpMenuWindowLevel, mac::PanelFocus::Focusable);
  auto [x, y] = builder_position(caret_x, caret_y);
  w.set_position(x, y);
  w.show();
  w.set_focus();
  return true;
}

void lower_flags() {
  expansion::genius_form_set(false);  // lowers the builder-open flag too
}

}  // namespace

core::ThreadGroup& genius_threads() {
  static auto* g = new core::ThreadGroup("genius");
  return *g;
}

void genius_builder_show(const expansion::GeniusRun& run) {
  auto stored = genius_snippet_get(run.snippet.id);
  if (!stored || !*stored) return;  // deleted meanwhile: nothing to fill in
  const GeniusSnippet& snippet = **stored;
  ParsedTemplate parsed = genius_template_parse(snippet.template_text);
  auto [cx, cy] = caret_point();
  expansion::genius_form_set(true);
  if (!show_builder_window(cx, cy)) {
    // No form can end it: nothing may stay blocked.
    expansion::genius_form_active().store(false);
    return;
  }
  expansion::genius_builder_open().store(true);
  nlohmann::ordered_json payload;
  payload["snippet"] = genius_snippet_to_value(snippet);
  payload["parsed"] = parsed_template_to_value(parsed);
  payload["caret_x"] = cx;
  payload["caret_y"] = cy;
  payload["chars_to_delete"] = run.delete_count;
  shell::emit("genius-snippet-triggered", payload);
}

core::Status genius_expand(const std::string& snippet_id, const std::vector<nlohmann::json>& selections,
                           uint64_t chars_to_delete) {
  auto found = genius_snippet_get(snippet_id);
  if (!found) return core::err("Lock error: " + found.error());
  if (!*found) return core::err("Genius snippet not found: " + snippet_id);
  GeniusExpansion e;
  e.snippet_id = snippet_id;
  e.text = genius_assemble(genius_template_parse((*found)->template_text), selections);
  e.chars_to_delete = chars_to_delete;
  // The trigger's characters typed against the text the form produced.
  typing_feedback::time_saved_record(chars_to_delete, core::utf8_char_count(e.text), "Genius",
                              (*found)->abbreviation.empty() ? (*found)->title.value_or("") : (*found)->abbreviation);
  auto snap = settings::settings_snapshot();
  const settings::Settings defaults = snap.ok() ? settings::Settings{} : settings::settings_default();
  const settings::Settings& s = snap.ok() ? *snap.value() : defaults;
  e.autotrim = s.autotrimEnabled;
  e.insert_whitespace = s.autotrimInsertWhitespace;
  e.newline = s.newlineOnTrigger;
  if (auto st = genius_threads().spawn([e] { genius_builder_expansion_thread(e); }); !st)
    return core::err("Failed to start the genius expansion: " + st.error());
  return {};
}

void genius_origin_refocus() {
  int32_t pid = expansion::genius_target_pid().load();
  if (pid <= 0) return;
  if (mac::front_pid() != pid) {
    mac::focus_hand_back_on_main(pid);
    auto start = core::clock().now();
    while (mac::front_pid() != pid) {
      if (core::clock().now() - start >= kRefocusLimit) {
        app::session_log_line(app::LogLevel::Warn, "mac/ax",
                              "origin app pid " + std::to_string(pid) + " not frontmost after " +
                                  std::to_string(kRefocusLimit.count()) + " ms");
        return;
      }
      sleep_for(kRefocusPoll);
    }
  }
  sleep_for(kRefocusSettle);
}

void genius_builder_expansion_thread(GeniusExpansion e) {
  if (auto w = shell::window_find(kBuilderLabel)) w->hide();
  genius_origin_refocus();
  lower_flags();
  keyboard::reset_transient_input_state();
  sleep_for(kExpandDelay);
  std::string text = e.autotrim ? trim_white(e.text) : e.text;
  bool has_cursor = expansion::contains_cursor_marker(text);
  expansion::expansion_timing_begin("genius", core::clock().now());
  auto delivered = expansion::expansion_delivery().cursor_expansion_run(text, e.chars_to_delete);
  if (!delivered.ok()) {
    core::print_err("Genius expansion failed: {}", delivered.error());
    return;
  }
  {
    mac::SyntheticInputScope output;
    if (!has_cursor && e.autotrim && e.insert_whitespace) {
      sleep_for(milliseconds(10));
      key_tap(kKeycodeSpace);
    }
    if (!has_cursor && e.newline) {
      sleep_for(milliseconds(10));
      key_tap(kKeycodeReturn);
      expansion::newline_indicator_flash();
    }
  }
  (void)genius_use_count_increment(e.snippet_id);
  shell::emit("expand-snippet", {{"snippet_id", e.snippet_id}, {"content", text}, {"chars_to_delete", 0}});
}

void genius_builder_closed() {
  lower_flags();
  if (app_handle()) {
    if (auto st = genius_threads().spawn(genius_origin_refocus); !st)
      app::session_log_line(app::LogLevel::Error, "genius", "focus hand-back thread failed: " + st.error());
  }
  keyboard::reset_transient_input_state();
}

}  // namespace quillon::genius

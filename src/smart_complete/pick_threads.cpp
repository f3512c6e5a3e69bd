#include "smart_complete/pick_threads.h"

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "context_menu/context_menu.h"
#include "core/console.h"
#include "core/heap.h"
#include "core/utf8.h"
#include "expansion/delivery/expansion_timing.h"
#include "expansion/delivery/newline_flash.h"
#include "expansion/expansion_jobs.h"
#include "expansion/expansion_sources.h"
#include "keyboard/expansion_undoer.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"
#include "smart_complete/selection_modes.h"
#include "snippets/expansion_variables.h"
#include "snippets/snippet_store.h"
#include "templates/template_store.h"
#include "windows/action_pops.h"

namespace quillon::smart_complete {

namespace {

// A snippet holding "{{ocr}}" asks for one screen region first; none when the
// capture was cancelled, timed out or failed.
std::optional<std::string> resolve_ocr_variable(std::string content) {
  if (!snippets::contains_ocr_variable(content)) return content;
  const auto& capture = expansion::expansion_delivery().ocr_variable_capture;
  if (!capture) return std::nullopt;
  auto recognised = capture(snippets::ocr_variable_spec_parse(content));
  if (!recognised) return std::nullopt;
  return snippets::ocr_variable_substitute(content, *recognised);
}

// A text this long gives its pages back to the system once its job is over.
constexpr size_t kLargeText = size_t{1} << 20;

// The "expand-snippet" event, taking the text rather than copying it.
void emit_expanded(const std::string& snippet_id, std::string text, uint64_t chars_to_delete) {
  nlohmann::ordered_json payload;
  payload["snippet_id"] = snippet_id;
  payload["content"] = std::move(text);
  payload["chars_to_delete"] = chars_to_delete;
  shell::emit("expand-snippet", payload);
}

namespace mac = platform::macos;
using windows::ActionFeedbackKind;

constexpr char kDidivovuv[] = "didivovuv";

void sleep_for(std::chrono::milliseconds d) { core::clock().sleep_for(d); }

// The common start: the popup goes, the application under it takes the keys.
void hide_and_wait() {
  smart_complete_hide();
  sleep_for(kPickFocusWait);
}

bool holds_cursor(std::string_view text) { return text.find("{{cursor}}") != std::string_view::npos; }

// The caret line, with the injecting state raised around its keys.
bool select_line_marked() {
  mac::SyntheticInputScope output;
  return select_current_line();
}

void warn(const std::string& text) { app::session_log_line(app::LogLevel::Warn, kDidivovuv, text); }
void debug(const std::string& text) { app::session_log_line(app::LogLevel::Debug, kDidivovuv, text); }

void jab_warning(const std::optional<LineRange>& range, const char* scope) {
  if (range && range->kind == "JAB") warn(std::string("JAB ") + scope + " select: no focused field — falling back");
}

}  // namespace

core::ThreadGroup& smart_complete_threads() {
  static auto* g = new core::ThreadGroup("smart-complete");  // never destroyed: picks may run at exit
  return *g;
}

void popup_snippet_pick_thread(SnippetPick p) {
  hide_and_wait();
  if (p.from_popup) {
    if (!p.selection_only) {
      if (p.range) {
        jab_warning(p.range, "line");
        warn("exact line-select failed — falling back");
      }
      if (!p.multiline) {
        if (!select_line_marked()) {
          core::print_err("[Didivovuv] Failed to select entire line");
          windows::action_toast_simple(ActionFeedbackKind::SwapFailed);
          return;
        }
      } else {
        debug("multi-line fallback — pasting over selection");
      }
    } else {
      jab_warning(p.range, "selection");
    }
    sleep_for(kAfterLineSelect);
  }
  auto content = resolve_ocr_variable(std::move(p.content));
  if (!content) return;  // the capture was abandoned: nothing is typed
  std::string text = snippets::snippet_variables_resolve(*content);
  content.reset();
  expansion::expansion_timing_begin("popup", core::clock().now());
  auto delivery = expansion::expansion_delivery();
  core::Status delivered = p.rich_text ? delivery.paste_expansion_pipeline(text, p.delete_count)
                                       : delivery.cursor_expansion_run(text, p.delete_count);
  if (!delivered.ok()) {
    core::print_err("Expansion failed: {}", delivered.error());
    if (p.from_popup) windows::action_toast_simple(ActionFeedbackKind::SwapFailed);
    return;
  }
  if (p.from_popup) windows::action_toast_simple(ActionFeedbackKind::Swapped);
  const bool cursor = holds_cursor(text);
  bool typed_return = false;
  auto snap = settings::settings_snapshot();
  if (!cursor && snap.ok() && (*snap)->newlineOnTrigger) {
    mac::SyntheticInputScope output;
    sleep_for(kBeforeReturn);
    (void)mac::post_key_event(mac::kKeyCodeReturn, true, 0);
    sleep_for(kReturnHold);
    (void)mac::post_key_event(mac::kKeyCodeReturn, false, 0);
    expansion::newline_indicator_flash();
    typed_return = true;
  }
  if (!cursor) {
    uint64_t chars = p.rich_text ? expansion::html_text_char_count(text) : core::utf8_char_count(text);
    keyboard::expansion_undoer_arm(chars + (typed_return ? 1 : 0));
  }
  (void)snippets::snippet_use_count_increment(p.snippet_id);
  const bool large = text.size() > kLargeText;
  emit_expanded(p.snippet_id, std::move(text), p.delete_count);
  if (large) core::return_free_heap();
}

void hotswap_popup_expansion_thread(HotswapPick p) {
  hide_and_wait();
  if (p.line_scope) {
    if (p.range) {
      jab_warning(p.range, "line");
      warn("hotswap exact line-select failed — falling back");
    }
    if (!p.multiline) {
      if (!select_line_marked()) {
        core::print_err("[Hotswap] Failed to select entire line");
        windows::action_toast_simple(ActionFeedbackKind::SwapFailed);
        return;
      }
    } else {
      debug("hotswap multi-line fallback — pasting over selection");
    }
  } else {
    jab_warning(p.range, "selection");
  }
  sleep_for(kAfterLineSelect);
  expansion::expansion_timing_begin("hotswap", core::clock().now());
  core::Status delivered = expansion::expansion_delivery().cursor_expansion_run(p.content, 0);
  if (!delivered.ok()) {
    core::print_err("[Hotswap] Injection failed: {}", delivered.error());
    windows::action_toast_simple(ActionFeedbackKind::SwapFailed);
    return;
  }
  // With {{cursor}} the caret sits inside the text: an undo would delete
  // what follows it.
  if (!holds_cursor(p.content)) keyboard::expansion_undoer_arm(core::utf8_char_count(p.content));
  windows::action_toast_simple(ActionFeedbackKind::Swapped);
}

void popup_template_expansion_thread(TemplatePick p) {
  hide_and_wait();
  expansion::expansion_timing_begin("popup", core::clock().now());
  core::Status s = expansion::expansion_delivery().template_expansion_pipeline(p.clipboard_data, p.delete_count);
  if (!s.ok()) {
    core::print_err("[Template] Popup expansion failed: {}", s.error());
    return;
  }
  (void)templates::template_use_count_increment(p.template_id);
}

void popup_snippet_expansion_thread(ExpandSnippet e) {
  hide_and_wait();
  auto content = resolve_ocr_variable(std::move(e.content));
  if (!content) return;
  std::string text = snippets::snippet_variables_resolve(*content);
  content.reset();
  expansion::expansion_timing_begin("ipc", core::clock().now());
  core::Status s = expansion::expansion_delivery().cursor_expansion_run(text, e.delete_count);
  if (!s.ok()) {
    core::print_err("Expansion failed: {}", s.error());
    return;
  }
  // With {{cursor}} the caret sits inside the text: an undo would delete
  // what follows it.
  if (!holds_cursor(text)) keyboard::expansion_undoer_arm(core::utf8_char_count(text));
  (void)snippets::snippet_use_count_increment(e.snippet_id);
  const bool large = text.size() > kLargeText;
  emit_expanded(e.snippet_id, std::move(text), e.delete_count);
  if (large) core::return_free_heap();
}

void context_menu_template_creator_thread() {
  core::print_out("[ContextMenu] Restoring focus to original window...");
  mac::restore_frontmost_app();
  sleep_for(std::chrono::milliseconds(200));
  core::print_out("[ContextMenu] Clicking at original position to focus text area...");
  auto [px, py] = context_menu::context_menu_stored_pointer();
  if (px != 0 || py != 0) {
    auto [x, y] = mac::pixels_to_points(px, py);
    mac::SyntheticInputScope output;
    (void)mac::inject_post_input(mac::MouseMove{x, y});
    sleep_for(std::chrono::milliseconds(50));
    (void)mac::inject_post_input(mac::ButtonPress{mac::Button::Left});
    sleep_for(std::chrono::milliseconds(10));
    (void)mac::inject_post_input(mac::ButtonRelease{mac::Button::Left});
  }
  sleep_for(std::chrono::milliseconds(150));
  core::print_out("[ContextMenu] Acquiring all text from page...");
  auto got = mac::textacq_get_all_text();
  core::print_out("[ContextMenu] Got text via '{}', length: {}", got.method, got.text.size());
  shell::emit("open-template-creator", {{"content", got.text}});
  core::print_out("[ContextMenu] Event 'open-template-creator' emitted successfully");
}

namespace {
core::Status start(std::function<void()> fn) {
  auto st = smart_complete_threads().spawn(std::move(fn));
  if (!st) return core::err("Failed to start the expansion thread: " + st.error());
  return {};
}
}  // namespace

core::Status snippet_pick_start(SnippetPick pick) {
  return start([p = std::move(pick)]() mutable { popup_snippet_pick_thread(std::move(p)); });
}
core::Status template_pick_start(TemplatePick pick) {
  return start([p = std::move(pick)]() mutable { popup_template_expansion_thread(std::move(p)); });
}
core::Status hotswap_pick_start(HotswapPick pick) {
  return start([p = std::move(pick)]() mutable { hotswap_popup_expansion_thread(std::move(p)); });
}
core::Status expand_snippet_start(ExpandSnippet e) {
  return start([p = std::move(e)]() mutable { popup_snippet_expansion_thread(std::move(p)); });
}
core::Status template_creator_start() { return start(context_menu_template_creator_thread); }

}  // namespace quillon::smart_complete

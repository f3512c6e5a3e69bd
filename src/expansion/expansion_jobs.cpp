#include "expansion/expansion_jobs.h"


#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/console.h"
#include "core/utf8.h"
#include "expansion/delivery/expansion_timing.h"
#include "expansion/delivery/newline_flash.h"
#include "expansion/delivery/paste_services.h"
#include "expansion/expansion_sources.h"
#include "core/console.h"
#include "app/logger.h"
#include "app/session_log_off_path.h"
#include "expansion/genius_form.h"
#include "keyboard/expansion_undoer.h"
#include "platform/macos/inject/send_paste_chord.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "shell/ipc_events.h"
#include "snippets/expansion_variables.h"
#include "snippets/snippet_store.h"
#include "templates/template_store.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/tap/key_codes.h"

namespace quillon::expansion {

namespace {

using std::chrono::milliseconds;
namespace mac = platform::macos;

void sleep_ms(int ms) { expansion::sleep_ms(milliseconds(ms)); }

void key_tap(uint16_t keycode) {
  (void)mac::post_key_event(keycode, true, 0);
  sleep_ms(5);
  (void)mac::post_key_event(keycode, false, 0);
}


std::string trim(std::string s) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && white(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && white(s[i])) ++i;
  return s.substr(i);
}

}  // namespace

uint64_t html_text_char_count(std::string_view html) {
  // Tags are not characters; an entity (&name; or &#n;) is one.
  uint64_t n = 0;
  for (size_t i = 0; i < html.size();) {
    char c = html[i];
    if (c == '<') {
      size_t e = html.find('>', i);
      if (e == std::string_view::npos) break;
      i = e + 1;
      continue;
    }
    if (c == '&') {
      size_t e = html.find(';', i);
      if (e != std::string_view::npos && e - i <= 10) {
        ++n;
        i = e + 1;
        continue;
      }
    }
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 || u >= 0xC0) ++n;
    ++i;
  }
  return n;
}

namespace {

void timing_begin(bool partial, core::SteadyTime started) {
  expansion_timing_begin(partial ? "tab" : "auto", started);
  expansion_timing_mark("wait");
}

void emit_expand_event(const char* event, const nlohmann::ordered_json& payload) { shell::emit(event, payload); }

// Where a job's deliberate waits are counted from: the moment the check
// chose the item, so the job's own start-up on the pool is taken from its
// first wait (the delimiter's settle), never more than that wait. None when
// the request carries no time.
std::optional<core::SteadyTime> waits_start(core::SteadyTime started) {
  if (started == core::SteadyTime{}) return std::nullopt;
  return std::max<core::SteadyTime>(started, core::clock().now() - kJobSettleDelay);
}

// The text is in the field: the person's held input follows it.
void hold_end(const std::shared_ptr<mac::InputHold>& hold) {
  if (hold) hold->end();
}
// The delivery failed: held input goes at once; when this thread posted
// nothing, the field is as the person left it and the consumed key comes back.
void hold_fail(const std::shared_ptr<mac::InputHold>& hold, uint64_t posts_before) {
  if (hold) hold->fail(mac::marked_posts_on_this_thread() == posts_before);
}

}  // namespace

void snippet_expansion_job(SnippetExpansionRequest r) {
  app::SessionLogOffPath off_path;  // the delivery's lines are written off its thread
  DeliveryWaits waits(waits_start(r.started));  // the job's deliberate waits keep to their schedule
  const uint64_t posts_before = mac::marked_posts_on_this_thread();
  sleep_ms(kJobSettleDelay.count());
  auto delivery = expansion_delivery();
  timing_begin(r.partial, r.started);
  std::string content = std::move(r.content);
  if (r.has_ocr) {
    // The capture waits for the user's box: keys held so far go to the
    // application now rather than being released by the hold's limit.
    hold_end(r.hold);
    r.hold = nullptr;
    auto spec = snippets::ocr_variable_spec_parse(content);
    std::optional<std::string> recognised;
    if (delivery.ocr_variable_capture) recognised = delivery.ocr_variable_capture(spec);
    if (!recognised) {
      // Abandoned: the trigger stays as typed.
      expansion_timing_reset();
      return;
    }
    content = snippets::ocr_variable_substitute(content, *recognised);
  }
  std::string text = snippets::snippet_variables_resolve(content);
  if (r.autotrim) text = trim(text);
  bool has_cursor = text.find("{{cursor}}") != std::string::npos;
  expansion_timing_mark("vars");
  core::Status delivered;
  uint64_t inserted = 0;
  if (r.rich_text) {
    delivered = delivery.paste_expansion_pipeline(text, r.delete_count);
    inserted = html_text_char_count(text);
  } else {
    delivered = delivery.cursor_expansion_run(text, r.delete_count);
    inserted = core::utf8_char_count(text);
  }
  if (!delivered.ok()) {
    hold_fail(r.hold, posts_before);
    core::print_err("{}{}", r.partial ? "[Snippet] Partial-match expansion failed: " : "Auto-expand failed: ",
                    delivered.error());
    return;
  }
  bool typed_space = false, typed_return = false;
  {
    mac::SyntheticInputScope output;
    if (r.autotrim && !has_cursor && r.insert_whitespace) {
      sleep_ms(10);
      key_tap(mac::kKeyCodeSpace);
      typed_space = true;
    }
    if (!has_cursor && r.newline) {
      sleep_ms(10);
      key_tap(mac::kKeyCodeReturn);
      typed_return = true;
      newline_indicator_flash();
    }
  }
  hold_end(r.hold);
  if (!r.partial && !has_cursor)
    keyboard::expansion_undoer_arm(inserted + (typed_return ? 1 : 0) + (typed_space ? 1 : 0));
  (void)snippets::snippet_use_count_increment(r.snippet_id);
  emit_expand_event("expand-snippet",
                    {{"snippet_id", r.snippet_id}, {"content", text}, {"chars_to_delete", r.delete_count}});
}

void template_expansion_job(TemplateExpansionRequest r) {
  app::SessionLogOffPath off_path;  // the delivery's lines are written off its thread
  DeliveryWaits waits(waits_start(r.started));  // the job's deliberate waits keep to their schedule
  const uint64_t posts_before = mac::marked_posts_on_this_thread();
  sleep_ms(kJobSettleDelay.count());
  auto delivery = expansion_delivery();
  timing_begin(r.partial, r.started);
  core::Status s = delivery.template_expansion_pipeline(r.clipboard_data, r.delete_count);
  if (!s.ok()) {
    hold_fail(r.hold, posts_before);
    core::print_err("[Template] {} expansion failed: {}", r.partial ? "Partial-match" : "Auto-trigger", s.error());
    return;
  }
  hold_end(r.hold);
  (void)templates::template_use_count_increment(r.template_id);
  emit_expand_event("expand-template",
                    {{"snippet_id", r.template_id}, {"content", r.preview}, {"chars_to_delete", r.delete_count}});
}

void genius_trigger_job(GeniusRun r) {
  auto open = expansion_delivery().genius_form_open;
  if (!open) {
    // No builder to end the form: nothing may stay blocked.
    core::print_err("[Genius] form failed: {}", kPipelineNotInstalled);
    genius_form_active().store(false);
    return;
  }
  open(r);
}

void text_command_job(TextCommandRun r) {
  app::SessionLogOffPath off_path;  // the delivery's lines are written off its thread
  DeliveryWaits waits;  // the job's deliberate waits keep to their schedule
  const uint64_t posts_before = mac::marked_posts_on_this_thread();
  auto delivery = expansion_delivery();
  if (!delivery.text_command_run) {
    hold_fail(r.hold, posts_before);
    core::print_err("[TextCommand] run failed: {}", kPipelineNotInstalled);
    return;
  }
  sleep_ms(kJobSettleDelay.count());
  core::Status deleted;
  {
    InjectingScope injecting;
    deleted = send_backspaces(r.delete_count);
  }
  if (!deleted) {
    hold_fail(r.hold, posts_before);
    core::print_err("[TextCommand] run failed: {}", deleted.error());
    return;
  }
  // The trigger is gone: the person's held keys follow before the field is read.
  hold_end(r.hold);
  sleep_ms(30);
  delivery.text_command_run(0, r.parsers, r.template_name);
}

}  // namespace quillon::expansion

namespace quillon::expansion {

namespace {

constexpr uint16_t kKeyCodeTab = 48;  // macOS virtual key code

void log_expansion(app::LogLevel level, const std::string& message) {
  app::session_log_line(level, "expansion", message);
}

bool still_in_front(int32_t target_pid) { return target_pid == 0 || expansion_front_pid() == target_pid; }

// A key tap of the system's own, with the injecting state raised around it.
void synthetic_tap(uint16_t keycode) {
  mac::SyntheticInputScope output;
  key_tap(keycode);
}

struct PasswordSecrets {
  PasswordExpansionRequest& r;
  ~PasswordSecrets() {
    secret_wipe(r.password);
    for (auto& step : r.steps)
      if (auto* t = std::get_if<autologin::TypeText>(&step); t && t->secret) secret_wipe(t->text);
  }
};

void password_job(PasswordExpansionRequest r, bool partial) {
  app::SessionLogOffPath off_path;  // the delivery's lines are written off its thread
  PasswordSecrets secrets{r};
  const uint64_t posts_before = mac::marked_posts_on_this_thread();
  sleep_ms(kJobSettleDelay.count());
  auto delivery = expansion_delivery();
  expansion_timing_begin(partial ? "tab" : "auto", r.started);
  expansion_timing_set_content_kind("password");
  expansion_timing_set_sizes(r.delete_count, core::utf8_char_count(r.password));
  expansion_timing_mark("wait");
  auto count_use = [&] {
    if (r.id && delivery.unprotected_count_use) delivery.unprotected_count_use(*r.id);
  };

  std::unique_lock<std::mutex> lock;
  PasteboardCapture capture;
  std::optional<InjectingScope> output;
  auto save_pasteboard = [&] {
    lock = mac::textacq_lock();
    expansion_timing_mark("lock");
    capture = clipboard_capture_for_restore();
    expansion_timing_mark("save");
  };
  if (partial) {
    save_pasteboard();
    output.emplace();
  }
  if (auto deleted = send_backspaces(r.delete_count); !deleted.ok()) {
    log_expansion(app::LogLevel::Error, "password expand: the trigger could not be deleted (" + deleted.error() +
                                            ") — password not typed");
    output.reset();
    if (partial) clipboard_restore_after_failed_delete(capture);
    hold_fail(r.hold, posts_before);
    expansion_timing_finish(false);
    return;
  }
  sleep_ms(10);
  expansion_timing_mark("bksp");

  if (!partial && r.advanced_autologin && !r.steps.empty()) {
    // The keyboard shield takes the person's keys from here.
    hold_end(r.hold);
    autologin::AutoLoginTarget target;
    if (r.target_pid != 0) target.still_in_front = [pid = r.target_pid] { return still_in_front(pid); };
    autologin::AutoLoginRunResult run{r.steps.size(), 0, autologin::AutoLoginOutcome::Inject};
    if (delivery.autologin_play) run = delivery.autologin_play(r.steps, {r.username, r.password}, target);
    else log_expansion(app::LogLevel::Error, std::string("password expand: ") + kPipelineNotInstalled);
    expansion_timing_set_content_kind("autologin");
    expansion_timing_mark("autologin");
    expansion_timing_set_method("autologin");
    expansion_timing_finish(run.outcome == autologin::AutoLoginOutcome::Completed);
    count_use();
    return;
  }

  if (!partial) save_pasteboard();
  LoginPaste paste;
  if (r.auto_insert_username && r.username) paste.username = r.username;
  paste.password = r.password;
  paste.target_pid = r.target_pid;
  paste.username_failed = "username clipboard write failed verification — aborting password insert";
  LoginPasteResult result = login_paste(paste);
  if (result.delivered) expansion_timing_mark("paste");
  output.reset();  // the Tab variant's synthetic output ends before the Return
  if (result.delivered) {
    if (r.auto_submit) {
      sleep_ms(kBeforeAutoSubmit.count());
      synthetic_tap(mac::kKeyCodeReturn);
    } else if (!partial) {
      keyboard::expansion_undoer_arm(core::utf8_char_count(r.password));
    }
    hold_end(r.hold);
  } else {
    hold_fail(r.hold, posts_before);
  }
  login_restore_schedule(capture, result);
  expansion_timing_set_restore_delay(static_cast<uint32_t>(kPasswordRestoreDelay.count()));
  expansion_timing_set_method(result.delivered ? "pasted" : "skipped");
  expansion_timing_finish(result.delivered);
  lock.unlock();
  count_use();
}

}  // namespace

void secret_wipe(std::string& s) {
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

int32_t expansion_front_pid() {
  auto sources = expansion_sources();
  if (!sources.frontmost_window) return 0;
  auto front = sources.frontmost_window();
  return front ? front->pid : 0;
}

LoginPasteResult login_paste(const LoginPaste& paste) {
  LoginPasteResult result;
  // Writes and pastes one text; false when it stopped there.
  auto one = [&](std::string_view text, bool concealed, std::string_view failed) {
    if (!still_in_front(paste.target_pid)) {
      log_expansion(app::LogLevel::Warn, kTargetChanged);
      return false;
    }
    secret_wipe(result.last);
    result.last.assign(text);
    result.wrote = true;
    result.last_verified = clipboard_write_text_verified(text, concealed).ok();
    if (!result.last_verified) {
      log_expansion(app::LogLevel::Error, std::string(failed));
      return false;
    }
    sleep_ms(kBeforeUsernamePaste.count());
    (void)mac::send_paste_chord();
    return true;
  };
  if (paste.username) {
    if (!one(*paste.username, false, paste.username_failed)) return result;
    sleep_ms(kAroundTab.count());
    synthetic_tap(kKeyCodeTab);
    sleep_ms(kAroundTab.count());
  }
  result.delivered = one(paste.password, true, "password clipboard write failed verification — paste skipped");
  return result;
}

void login_restore_schedule(const PasteboardCapture& capture, LoginPasteResult& result) {
  const auto delay = static_cast<uint32_t>(kPasswordRestoreDelay.count());
  if (!result.wrote) clipboard_restore_after_failed_delete(capture);
  else if (result.last_verified) clipboard_restore_schedule(capture.snapshot, result.last, delay);
  else clipboard_restore_schedule(capture.snapshot, std::nullopt, delay);
  secret_wipe(result.last);
}

void unprotected_password_expansion_job(PasswordExpansionRequest r) { password_job(std::move(r), false); }
void vault_password_expansion_job(PasswordExpansionRequest r) { password_job(std::move(r), false); }
void partial_unprotected_password_expansion_job(PasswordExpansionRequest r) { password_job(std::move(r), true); }
void partial_vault_password_expansion_job(PasswordExpansionRequest r) { password_job(std::move(r), true); }

}  // namespace quillon::expansion

#include "keyboard/expansion_jobs.h"


#include "core/console.h"
#include "keyboard/expansion_check.h"
#include "keyboard/genius_form.h"
#include "keyboard/key_buffer.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/tap/key_codes.h"

namespace quillon::keyboard {

namespace {

using std::chrono::milliseconds;
namespace mac = platform::macos;

void sleep_ms(int ms) { core::clock().sleep_for(milliseconds(ms)); }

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

SyntheticOutputScope::SyntheticOutputScope() { mac::inject_set_active(true); }
SyntheticOutputScope::~SyntheticOutputScope() { mac::inject_set_active(false); }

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

static void timing_begin(const ExpansionPipelines& p, bool partial, core::SteadyTime started) {
  if (p.expansion_timing_begin) p.expansion_timing_begin(partial ? "tab" : "auto", started);
  if (p.expansion_timing_mark) p.expansion_timing_mark("wait");
}

void snippet_expansion_job(SnippetExpansionRequest r) {
  sleep_ms(kJobSettleDelay.count());
  auto p = expansion_pipelines();
  timing_begin(p, r.partial, r.started);
  std::string text = r.content;
  if (p.snippet_variables_resolve) {
    auto resolved = p.snippet_variables_resolve(text);
    if (resolved.ok()) text = resolved.value();
    else core::print_err("Template expansion failed: {}", resolved.error());
  }
  if (r.autotrim) text = trim(text);
  bool has_cursor = text.find("{{cursor}}") != std::string::npos;
  if (p.expansion_timing_mark) p.expansion_timing_mark("vars");
  core::Status delivered = core::err(kPipelineNotInstalled);
  uint64_t inserted = 0;
  if (r.rich_text) {
    if (p.paste_expansion_pipeline) delivered = p.paste_expansion_pipeline(text, r.delete_count);
    inserted = html_text_char_count(text);
  } else {
    if (p.cursor_expansion_run) delivered = p.cursor_expansion_run(text, r.delete_count);
    inserted = utf8_char_count(text);
  }
  if (!delivered.ok()) {
    core::print_err("{}{}", r.partial ? "[Snippet] Partial-match expansion failed: " : "Auto-expand failed: ",
                    delivered.error());
    return;
  }
  bool typed_space = false, typed_return = false;
  {
    SyntheticOutputScope output;
    if (r.autotrim && !has_cursor && r.insert_whitespace) {
      sleep_ms(10);
      key_tap(mac::kKeyCodeSpace);
      typed_space = true;
    }
    if (!has_cursor && r.newline) {
      sleep_ms(10);
      key_tap(mac::kKeyCodeReturn);
      typed_return = true;
      if (p.newline_indicator_flash) p.newline_indicator_flash();
    }
  }
  if (!r.partial && !has_cursor) expansion_undoer_arm(inserted + (typed_return ? 1 : 0) + (typed_space ? 1 : 0));
  if (p.snippet_use_count_increment) p.snippet_use_count_increment(r.snippet_id);
  if (p.emit_expand_event)
    p.emit_expand_event("expand-snippet",
                        {{"snippet_id", r.snippet_id}, {"content", text}, {"chars_to_delete", r.delete_count}});
}

void template_expansion_job(TemplateExpansionRequest r) {
  sleep_ms(kJobSettleDelay.count());
  auto p = expansion_pipelines();
  timing_begin(p, r.partial, r.started);
  core::Status s = core::err(kPipelineNotInstalled);
  if (p.template_expansion_pipeline) s = p.template_expansion_pipeline(r.clipboard_data, r.delete_count);
  if (!s.ok()) {
    core::print_err("[Template] {} expansion failed: {}", r.partial ? "Partial-match" : "Auto-trigger", s.error());
    return;
  }
  if (p.template_use_count_increment) p.template_use_count_increment(r.template_id);
  if (p.emit_expand_event)
    p.emit_expand_event("expand-template",
                        {{"snippet_id", r.template_id}, {"content", r.preview}, {"chars_to_delete", r.delete_count}});
}

void password_expansion_job(PasswordDelivery d) {
  sleep_ms(kJobSettleDelay.count());
  auto p = expansion_pipelines();
  if (!p.password_paste) {
    core::print_err("[Password] expansion failed: {}", kPipelineNotInstalled);
    return;
  }
  {
    // Held from the Backspace presses through the pastes; lowered however
    // the delivery ends.
    SyntheticOutputScope output;
    if (d.delete_count > 0) (void)mac::mac_key_tap_delete_n(static_cast<uint32_t>(d.delete_count));
    sleep_ms(10);
    p.password_paste(d);
  }
  if (!d.vault && p.unprotected_password_count_use) p.unprotected_password_count_use(d.entry.id);
}

void text_command_job(TextCommandRun r) {
  auto p = expansion_pipelines();
  if (p.text_command_run) p.text_command_run(r);
  else core::print_err("[TextCommand] run failed: {}", kPipelineNotInstalled);
}

void genius_trigger_job(GeniusRun r) {
  genius_form_set(true);
  auto p = expansion_pipelines();
  if (!p.genius_form_open) {
    // No builder window to end the form: nothing may stay blocked.
    core::print_err("[Genius] form failed: {}", kPipelineNotInstalled);
    genius_form_active().store(false);
    return;
  }
  // The form's window is shown; its commands lower the block when it ends.
  genius_builder_open().store(true);
  p.genius_form_open(r);
}

}  // namespace quillon::keyboard

#include "expansion/expansion_sources.h"

#include <algorithm>
#include <mutex>

#include "expansion/delivery/cursor_pipeline.h"
#include "expansion/delivery/paste_pipeline.h"
#include "expansion/delivery/template_pipeline.h"

namespace quillon::expansion {

namespace {

struct Connected {
  std::mutex mu;
  ExpansionParts parts;
};
Connected& connected() {
  static auto* c = new Connected();  // never destroyed: hook threads may ask while the process exits
  return *c;
}

void fill_delivery(ExpansionDelivery& d) {
  if (!d.cursor_expansion_run) d.cursor_expansion_run = cursor_expansion_run;
  if (!d.paste_expansion_pipeline) d.paste_expansion_pipeline = paste_expansion_pipeline;
  if (!d.template_expansion_pipeline) d.template_expansion_pipeline = template_expansion_pipeline;
}

}  // namespace

void password_item_wipe(PasswordItem& item) {
  std::fill(item.password.begin(), item.password.end(), '\0');
  item.password.clear();
  for (auto& step : item.steps)
    if (auto* t = std::get_if<autologin::TypeText>(&step); t && t->secret) std::fill(t->text.begin(), t->text.end(), '\0');
}

void expansion_connect(ExpansionParts parts) {
  fill_delivery(parts.delivery);
  std::lock_guard lk(connected().mu);
  connected().parts = std::move(parts);
}

ExpansionSources expansion_sources() {
  std::lock_guard lk(connected().mu);
  return connected().parts.sources;
}

ExpansionDelivery expansion_delivery() {
  std::lock_guard lk(connected().mu);
  ExpansionDelivery d = connected().parts.delivery;
  fill_delivery(d);
  return d;
}

std::vector<std::string> expansion_parts_missing() {
  auto s = expansion_sources();
  bool form = bool(expansion_delivery().genius_form_open);
  std::vector<std::string> out;
  auto need = [&](bool present, const char* name) {
    if (!present) out.emplace_back(name);
  };
  need(bool(s.snippets), "snippets");
  need(bool(s.snippet_changes), "snippet_changes");
  need(bool(s.genius), "genius");
  need(bool(s.templates), "templates");
  need(bool(s.unprotected_password), "unprotected_password");
  need(bool(s.vault_password), "vault_password");
  need(bool(s.snippet_folders), "snippet_folders");
  need(bool(s.session_verified), "session_verified");
  need(bool(s.frontmost_window), "frontmost_window");
  need(bool(s.focused_window_title), "focused_window_title");
  need(bool(s.frontmost_is_self), "frontmost_is_self");
  need(form, "genius_form_open");
  need(bool(expansion_delivery().text_command_run), "text_command_run");
  need(bool(expansion_delivery().ocr_variable_capture), "ocr_variable_capture");
  need(bool(expansion_delivery().autologin_play), "autologin_play");
  need(bool(expansion_delivery().unprotected_count_use), "unprotected_count_use");
  return out;
}

}  // namespace quillon::expansion

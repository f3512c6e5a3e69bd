#include "commands/settings_rows.h"

#include <cstdlib>

#include "auth/auth_session.h"
#include "core/env.h"
#include "core/input_text.h"
#include "core/utf8.h"
#include "settings/commands/settings_commands.h"
#include "settings/commands/settings_rebase.h"
#include "settings/commands/settings_reply.h"
#include "settings/commands/settings_update.h"
#include "settings/store/settings_store.h"

namespace quillon::commands {

namespace {

core::Result<JsonText> page_form(core::Result<settings::Settings> r) {
  if (!r) return core::err(r.error());
  return JsonText{settings::settings_reply_json(*r)};
}

// The user's preferred locale as the environment names it (LC_ALL, then
// LC_MESSAGES, then LANG); none when unset or "C"/"POSIX".
std::optional<std::string> environment_locale() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto v = core::env().variable_text(var);
    if (!v) continue;
    std::string s(*v);
    if (s == "C" || s == "POSIX" || s.starts_with("C.")) return std::nullopt;
    return s;
  }
  return std::nullopt;
}

core::Status check_path(std::string_view name, const std::string& value) { return core::check_path_text(name, value); }
core::Status check_path(std::string_view name, const std::optional<std::string>& value) {
  return value ? core::check_path_text(name, *value) : core::Status{};
}

// The text without the white space (tabs, line ends, Unicode spaces) around it.
std::string trim_space(std::string_view s) {
  while (!s.empty())
    if (size_t n = core::utf8_space_at(s, 0)) s.remove_prefix(n);
    else break;
  while (!s.empty()) {
    const size_t last = core::utf8_char_start(s, s.size() - 1);
    if (core::utf8_space_at(s, last) != s.size() - last) break;
    s.remove_suffix(s.size() - last);
  }
  return std::string(s);
}

// The settings that name a folder or a program pass the path check when the
// page changes them; a value that arrives as it is stored is left alone, so
// the rest of the record stays editable around it.
core::Status check_changed_paths(const settings::Settings& in) {
  auto current = settings::settings_snapshot();
  core::Status st;
  auto check = [&](std::string_view name, const auto& value, const auto& stored) {
    if (st && !(current && value == stored)) st = check_path(name, value);
  };
  const settings::Settings none;
  const settings::Settings& cur = current ? **current : none;
  check("snippetsPath", in.snippetsPath, cur.snippetsPath);
  check("tetherFileFolder", in.tetherFileFolder, cur.tetherFileFolder);
  check("quickLaunchAppPath", in.quickLaunchAppPath, cur.quickLaunchAppPath);
  check("referencesStoragePath", in.referencesStoragePath, cur.referencesStoragePath);
  check("mediaStoragePath", in.mediaStoragePath, cur.mediaStoragePath);
  return st;
}

}  // namespace

core::Result<JsonText> settings_get_reply() { return page_form(settings::get_settings()); }

core::Result<JsonText> settings_update_reply(settings::Settings incoming, std::optional<settings::Settings> base) {
  // The sign-in gate comes first: a caller who is not signed in learns
  // nothing about the record it sent.
  const bool verified = auth::session_verified_recently();
  // The receive folder is used trimmed: white space around it (a tab pasted
  // with it) goes before the check, which would otherwise refuse the tab.
  incoming.tetherFileFolder = trim_space(incoming.tetherFileFolder);
  if (verified) {
    if (base)
      if (auto now = settings::get_settings(); now) incoming = settings::settings_rebase(*base, incoming, *now);
    if (auto st = check_changed_paths(incoming); !st) return core::err(st.error());
  }
  return page_form(settings::settings_update(std::move(incoming), verified));
}

core::Result<std::string> settings_resolved_ui_language() {
  return settings::get_resolved_ui_language(environment_locale);
}

core::Result<JsonText> settings_add_ignored_window(std::string title, std::string class_name,
                                                   std::optional<std::string> exe_name) {
  return page_form(settings::add_ignored_window(title, class_name, exe_name));
}

core::Result<JsonText> settings_remove_ignored_window(std::string title, std::string class_name,
                                                      std::optional<std::string> exe_name) {
  return page_form(settings::remove_ignored_window(title, class_name, exe_name));
}

core::Result<JsonText> settings_set_window_chords(std::string title, std::string class_name,
                                                  std::optional<std::string> exe_name, bool enabled) {
  return page_form(settings::set_window_chords(title, class_name, exe_name, enabled));
}

core::Result<JsonText> settings_set_window_empowered_mouse(std::string title, std::string class_name,
                                                           std::optional<std::string> exe_name, bool enabled) {
  return page_form(settings::set_window_empowered_mouse(title, class_name, exe_name, enabled));
}

}  // namespace quillon::commands

#include "settings/window_rules.h"

#include "settings/record_io.h"

namespace quillon::settings {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;
using detail::store;

WindowPolicy settings_default_window_policy() { return WindowPolicy{}; }
std::string settings_default_allow_all() { return "allow_all"; }
std::string window_matcher_default_match_type() { return "both"; }

JsonResult<SnippetSelection> snippet_selection_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"snippetIds", "folderIds", "tags"};
  static const core::JsonRecordShape kShape{"struct SnippetSelection", kFields, 0};
  SnippetSelection out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    auto& list = i == 0 ? out.snippetIds : i == 1 ? out.folderIds : out.tags;
    return store(list, core::json_string_list(f, form));
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<WindowPolicy> window_policy_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"mode", "selection"};
  static const core::JsonRecordShape kShape{"struct WindowPolicy", kFields, 0};
  WindowPolicy out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    if (i == 0) return store(out.mode, core::json_string(f));
    return store(out.selection, snippet_selection_from_json(f, form));
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<WindowMatcher> window_matcher_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"title", "className", "exeName", "matchType"};
  static const core::JsonRecordShape kShape{"struct WindowMatcher", kFields, 0};
  WindowMatcher out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    std::string* fields[] = {&out.title, &out.className, &out.exeName, &out.matchType};
    return store(*fields[i], core::json_string(f));
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<WindowRule> window_rule_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"id", "matcher", "policy", "chordsEnabled",
                                                 "empoweredMouseEnabled"};
  static const core::JsonRecordShape kShape{"struct WindowRule", kFields, 0b00011};
  WindowRule out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return store(out.id, core::json_string(f));
      case 1: return store(out.matcher, window_matcher_from_json(f, form));
      case 2: return store(out.policy, window_policy_from_json(f, form));
      case 3: return store(out.chordsEnabled, core::json_bool(f));
      default: return store(out.empoweredMouseEnabled, core::json_bool(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<IgnoredWindow> ignored_window_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"title", "className", "matchType", "exeName"};
  static const core::JsonRecordShape kShape{"struct IgnoredWindow", kFields, 0b0011};
  IgnoredWindow out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    std::string* fields[] = {&out.title, &out.className, &out.matchType, &out.exeName};
    return store(*fields[i], core::json_string(f));
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<std::vector<WindowRule>> window_rules_from_json(const JsonValue& v, JsonForm form) {
  return detail::read_list<WindowRule>(v, form, window_rule_from_json);
}

JsonResult<std::vector<IgnoredWindow>> ignored_windows_from_json(const JsonValue& v, JsonForm form) {
  return detail::read_list<IgnoredWindow>(v, form, ignored_window_from_json);
}

void write_window_policy(core::JsonSink& out, const WindowPolicy& p) {
  out.begin_object();
  out.member("mode", p.mode);
  out.key("selection");
  out.begin_object();
  out.key("snippetIds");
  detail::write_string_list(out, p.selection.snippetIds);
  out.key("folderIds");
  detail::write_string_list(out, p.selection.folderIds);
  out.key("tags");
  detail::write_string_list(out, p.selection.tags);
  out.end_object();
  out.end_object();
}

void write_window_rules(core::JsonSink& out, const std::vector<WindowRule>& rules) {
  out.begin_array();
  for (const auto& r : rules) {
    out.begin_object();
    out.member("id", r.id);
    out.key("matcher");
    out.begin_object();
    out.member("title", r.matcher.title);
    out.member("className", r.matcher.className);
    out.member("exeName", r.matcher.exeName);
    out.member("matchType", r.matcher.matchType);
    out.end_object();
    out.key("policy");
    write_window_policy(out, r.policy);
    out.member("chordsEnabled", r.chordsEnabled);
    out.member("empoweredMouseEnabled", r.empoweredMouseEnabled);
    out.end_object();
  }
  out.end_array();
}

void write_ignored_windows(core::JsonSink& out, const std::vector<IgnoredWindow>& list) {
  out.begin_array();
  for (const auto& w : list) {
    out.begin_object();
    out.member("title", w.title);
    out.member("className", w.className);
    out.member("matchType", w.matchType);
    out.member("exeName", w.exeName);
    out.end_object();
  }
  out.end_array();
}

}  // namespace quillon::settings

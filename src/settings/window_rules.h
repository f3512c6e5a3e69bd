// Window rules: which snippets may expand in which application windows, and
// whether chords and the empowered mouse act there. The records held by the
// settings keys `windowRules` (list of WindowRule), `windowRulesGeneral` (one
// WindowPolicy) and `ignoredWindows` (list of IgnoredWindow, the older form),
// with their JSON readers and writers. The same forms stand in settings.json,
// the settings value, the update_settings argument and os_settings.json.
//
// Reading follows the record rules of core/json_record.h: object or array form,
// unknown keys skipped, repeated keys refused, absent members defaulted,
// required members "missing field `k`". `matchType` and `mode` are read as
// any text; what they mean is the matcher's and the expansion check's.
// Writing: every member, always, in the order of the structs below.
// Plain values; any thread.
#pragma once

#include <string>
#include <vector>

#include "core/json_read.h"
#include "core/json_sink.h"

namespace quillon::settings {

struct SnippetSelection {
  std::vector<std::string> snippetIds;
  std::vector<std::string> folderIds;  // a folder includes its subfolders
  std::vector<std::string> tags;
  bool operator==(const SnippetSelection&) const = default;
};

struct WindowPolicy {
  std::string mode = "allow_all";  // "allow_all", "block_all", "only", "except"
  SnippetSelection selection;
  bool operator==(const WindowPolicy&) const = default;
};

struct WindowMatcher {
  std::string title;
  std::string className;
  std::string exeName;
  std::string matchType = "both";  // "both", "class_only", "exe_only", "title_words"
  bool operator==(const WindowMatcher&) const = default;
};

struct WindowRule {
  std::string id;           // required
  WindowMatcher matcher;    // required
  WindowPolicy policy;
  bool chordsEnabled = true;
  bool empoweredMouseEnabled = true;
  bool operator==(const WindowRule&) const = default;
};

// Note the member order: `matchType` before `exeName`, unlike WindowMatcher.
struct IgnoredWindow {
  std::string title;      // required
  std::string className;  // required
  std::string matchType = "both";
  std::string exeName;
  bool operator==(const IgnoredWindow&) const = default;
};

WindowPolicy settings_default_window_policy();
std::string settings_default_allow_all();
std::string window_matcher_default_match_type();

core::JsonResult<SnippetSelection> snippet_selection_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<WindowPolicy> window_policy_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<WindowMatcher> window_matcher_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<WindowRule> window_rule_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<IgnoredWindow> ignored_window_from_json(const core::JsonValue& v, core::JsonForm form);
// Lists: an array ("a sequence" otherwise) of records.
core::JsonResult<std::vector<WindowRule>> window_rules_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<std::vector<IgnoredWindow>> ignored_windows_from_json(const core::JsonValue& v,
                                                                       core::JsonForm form);

void write_window_policy(core::JsonSink& out, const WindowPolicy& p);
void write_window_rules(core::JsonSink& out, const std::vector<WindowRule>& rules);
void write_ignored_windows(core::JsonSink& out, const std::vector<IgnoredWindow>& list);

}  // namespace quillon::settings

#include "settings/window_rules.h"

#include "core/json_record.h"

namespace quillon::settings {

using core::JsonForm;
using core::JsonResult;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
namespace jk = core::json_kinds;

namespace {

constexpr core::JsonField<SnippetSelection> kSelectionFields[] = {
    json_field<&SnippetSelection::snippetIds>("snippetIds"),
    json_field<&SnippetSelection::folderIds>("folderIds"),
    json_field<&SnippetSelection::tags>("tags"),
};
constexpr core::JsonRecordShape<SnippetSelection> kSelection{"struct SnippetSelection", kSelectionFields};

constexpr core::JsonField<WindowPolicy> kPolicyFields[] = {
    json_field<&WindowPolicy::mode>("mode"),
    json_field<&WindowPolicy::selection, jk::Record<kSelection>>("selection"),
};
constexpr core::JsonRecordShape<WindowPolicy> kPolicy{"struct WindowPolicy", kPolicyFields};

constexpr core::JsonField<WindowMatcher> kMatcherFields[] = {
    json_field<&WindowMatcher::title>("title"),
    json_field<&WindowMatcher::className>("className"),
    json_field<&WindowMatcher::exeName>("exeName"),
    json_field<&WindowMatcher::matchType>("matchType"),
};
constexpr core::JsonRecordShape<WindowMatcher> kMatcher{"struct WindowMatcher", kMatcherFields};

constexpr core::JsonField<WindowRule> kRuleFields[] = {
    json_field<&WindowRule::id>("id", Required),
    json_field<&WindowRule::matcher, jk::Record<kMatcher>>("matcher", Required),
    json_field<&WindowRule::policy, jk::Record<kPolicy>>("policy"),
    json_field<&WindowRule::chordsEnabled>("chordsEnabled"),
    json_field<&WindowRule::empoweredMouseEnabled>("empoweredMouseEnabled"),
};
constexpr core::JsonRecordShape<WindowRule> kRule{"struct WindowRule", kRuleFields};

constexpr core::JsonField<IgnoredWindow> kIgnoredFields[] = {
    json_field<&IgnoredWindow::title>("title", Required),
    json_field<&IgnoredWindow::className>("className", Required),
    json_field<&IgnoredWindow::matchType>("matchType"),
    json_field<&IgnoredWindow::exeName>("exeName"),
};
constexpr core::JsonRecordShape<IgnoredWindow> kIgnored{"struct IgnoredWindow", kIgnoredFields};

using RuleList = jk::List<jk::Record<kRule>>;
using IgnoredList = jk::List<jk::Record<kIgnored>>;

}  // namespace

WindowPolicy settings_default_window_policy() { return WindowPolicy{}; }
std::string settings_default_allow_all() { return "allow_all"; }
std::string window_matcher_default_match_type() { return "both"; }

JsonResult<SnippetSelection> snippet_selection_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kSelection);
}

JsonResult<WindowPolicy> window_policy_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kPolicy);
}

JsonResult<WindowMatcher> window_matcher_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kMatcher);
}

JsonResult<WindowRule> window_rule_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kRule);
}

JsonResult<IgnoredWindow> ignored_window_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kIgnored);
}

JsonResult<std::vector<WindowRule>> window_rules_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_as<RuleList>(v, form);
}

JsonResult<std::vector<IgnoredWindow>> ignored_windows_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_as<IgnoredList>(v, form);
}

void write_window_policy(core::JsonSink& out, const WindowPolicy& p) { core::json_write_record(out, kPolicy, p); }

void write_window_rules(core::JsonSink& out, const std::vector<WindowRule>& rules) { RuleList::write(out, rules); }

void write_ignored_windows(core::JsonSink& out, const std::vector<IgnoredWindow>& list) {
  IgnoredList::write(out, list);
}

}  // namespace quillon::settings

#include "expansion/window_policy.h"

#include <gtest/gtest.h>

namespace quillon::expansion {
namespace {

using settings::ExeNameProvider;
using settings::window_matcher_matches;
using settings::window_rule_disables_chords;
using settings::window_rule_disables_empowered_mouse;
using settings::window_rule_first_match;
using settings::window_rule_new;
using settings::window_rule_uses_title;
using settings::window_title_words;

WindowMatcher matcher(std::string title, std::string cls, std::string exe, std::string type) {
  return WindowMatcher{std::move(title), std::move(cls), std::move(exe), std::move(type)};
}

TEST(WindowTitleWords, FoldsSplitsAndFilters) {
  using V = std::vector<std::string>;
  EXPECT_EQ(window_title_words("Inbox \u2013 Mail 2024 | Notes.app"), (V{"inbox", "mail", "notes.app"}));
  EXPECT_EQ(window_title_words("Café Résumé (draft)"), (V{"cafe", "draft", "resume"}));
  EXPECT_EQ(window_title_words("...Report... v2 ab"), (V{"report"}));
  EXPECT_EQ(window_title_words("a1 - 10"), V{});
  EXPECT_EQ(window_title_words("mail MAIL Mail"), (V{"mail"}));
  EXPECT_EQ(window_title_words(""), V{});
}

TEST(WindowMatcher, MatchTypes) {
  int exe_calls = 0;
  ExeNameProvider exe = [&] {
    ++exe_calls;
    return std::string("Mail");
  };
  struct Case {
    WindowMatcher m;
    const char* title;
    const char* bundle;
    bool want;
  } cases[] = {
      {matcher("x", "com.mail", "", "class_only"), "any", "com.mail", true},
      {matcher("", "", "", "class_only"), "any", "", true},
      {matcher("", "", "Mail", "exe_only"), "", "other", true},
      {matcher("", "", "", "exe_only"), "", "", false},
      {matcher("", "", "mail", "exe_only"), "", "", false},
      {matcher("Inbox \u2013 Mail", "com.mail", "", "title_words"), "Mail: Inbox (3)", "com.mail", true},
      {matcher("Inbox \u2013 Mail", "com.other", "", "title_words"), "Mail: Inbox (3)", "com.mail", false},
      {matcher("a1 - 10", "com.mail", "", "title_words"), "a1 - 10", "com.mail", false},
      {matcher("Inbox", "com.mail", "", "both"), "inbox", "com.mail", false},
      {matcher("Inbox", "com.mail", "", "anything"), "Inbox", "com.mail", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(window_matcher_matches(c.m, c.title, c.bundle, exe), c.want)
        << c.m.matchType << " " << c.m.title << " / " << c.title;
  exe_calls = 0;
  (void)window_matcher_matches(matcher("T", "c", "Mail", "both"), "T", "c", exe);
  EXPECT_EQ(exe_calls, 0) << "the executable name is asked for only by exe_only";
}

TEST(WindowRules, FirstMatchSuppliesBothFlagsAndOnlyWhileEnabled) {
  WindowRule a = window_rule_new("T", "com.app", "");
  WindowRule b = window_rule_new("T", "com.app", "");
  b.chordsEnabled = false;
  std::vector<WindowRule> rules{a, b};
  EXPECT_FALSE(window_rule_disables_chords(rules, true, "T", "com.app", nullptr));
  rules[0].chordsEnabled = false;
  rules[0].empoweredMouseEnabled = false;
  EXPECT_TRUE(window_rule_disables_chords(rules, true, "T", "com.app", nullptr));
  EXPECT_TRUE(window_rule_disables_empowered_mouse(rules, true, "T", "com.app", nullptr));
  EXPECT_FALSE(window_rule_disables_chords(rules, false, "T", "com.app", nullptr));
}

TEST(WindowRuleNew, ExeNameChoosesTheMatchType) {
  auto with_exe = window_rule_new("T", "c", "app");
  EXPECT_EQ(with_exe.matcher.matchType, "exe_only");
  EXPECT_EQ(with_exe.policy.mode, "allow_all");
  EXPECT_TRUE(with_exe.chordsEnabled && with_exe.empoweredMouseEnabled);
  EXPECT_EQ(with_exe.id.size(), 36u);
  EXPECT_EQ(window_rule_new("T", "c", "").matcher.matchType, "both");
  EXPECT_NE(window_rule_new("T", "c", "").id, with_exe.id);
}

TEST(WindowPolicy, CompileAndAsk) {
  FolderParentsSource folders = [] {
        std::vector<std::pair<std::string, std::optional<std::string>>> chain;
        chain.push_back({"top", std::nullopt});
        chain.push_back({"l1", "top"});
        chain.push_back({"l2", "l1"});
        chain.push_back({"l3", "l2"});
        // A chain of 70 folders below "deep-top".
        chain.push_back({"d0", "deep-top"});
        for (int i = 1; i < 70; ++i) chain.push_back({"d" + std::to_string(i), "d" + std::to_string(i - 1)});
        return chain;
      };
  WindowPolicy only{"only", {{"s1"}, {"top", "deep-top"}, {"work"}}};
  auto p = window_policy_compile(only, folders);
  EXPECT_TRUE(window_policy_allows(p, "s1", {}, std::nullopt));
  EXPECT_TRUE(window_policy_allows(p, "x", {}, std::string("l3")));
  EXPECT_TRUE(window_policy_allows(p, "x", {"work"}, std::nullopt));
  EXPECT_FALSE(window_policy_allows(p, "x", {"Work"}, std::nullopt));
  EXPECT_TRUE(window_policy_allows(p, "x", {}, std::string("d63"))) << "64 ancestors are followed";
  EXPECT_FALSE(window_policy_allows(p, "x", {}, std::string("d64"))) << "not a 65th";

  WindowPolicy except{"except", {{}, {}, {"work"}}};
  auto e = window_policy_compile(except);
  EXPECT_FALSE(window_policy_allows(e, "x", {"work"}, std::nullopt));
  EXPECT_TRUE(window_policy_allows(e, "x", {"Work"}, std::nullopt));
  EXPECT_FALSE(window_policy_allows(window_policy_compile({"block_all", {}}), "x", {}, std::nullopt));
  EXPECT_TRUE(window_policy_allows(window_policy_compile({"Block_all", {}}), "x", {}, std::nullopt));
}

TEST(WindowPolicy, ResolveReadsTheTitleOnlyWhenARuleNeedsIt) {
  settings::Settings s;
  s.windowRulesGeneral.mode = "block_all";
  int reads = 0;
  auto title = [&]() -> std::optional<std::string> {
    ++reads;
    return std::string("Doc");
  };
  WindowFacts w{"com.app", "App", 7};
  EXPECT_EQ(window_policy_resolve(s, w, title).mode, PolicyMode::AllowAll) << "rules off";
  s.windowRulesEnabled = true;
  EXPECT_EQ(window_policy_resolve(s, w, title).mode, PolicyMode::BlockAll) << "general policy";
  EXPECT_EQ(reads, 0);
  auto exe_rule = window_rule_new("", "", "App");
  exe_rule.policy.mode = "only";
  auto title_rule = window_rule_new("Doc", "com.app", "");
  title_rule.policy.mode = "except";
  s.windowRules = {exe_rule, title_rule};
  EXPECT_EQ(window_policy_resolve(s, w, title).mode, PolicyMode::Only);
  EXPECT_EQ(reads, 1);
  s.windowRules = {title_rule};
  EXPECT_EQ(window_policy_resolve(s, w, title).mode, PolicyMode::Except);
}

}  // namespace
}  // namespace quillon::expansion

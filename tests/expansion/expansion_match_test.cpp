// The matching rules of the expansion check: the boundary before a trigger,
// the longest trigger winning, the precedence of the kinds, the window
// policy, deferral of a trigger that may still grow, and Backspace counts
// in characters.
#include <gtest/gtest.h>

#include "expansion/expansion_match.h"

using namespace quillon;
using namespace quillon::expansion;

namespace {

SnippetItem snippet(std::string id, std::string abbr, std::vector<std::string> aliases = {}) {
  SnippetItem s;
  s.id = std::move(id);
  s.abbreviation = std::move(abbr);
  s.aliases = std::move(aliases);
  s.content = "content of " + s.id;
  return s;
}

ExpansionMatch find(std::string_view buffer, const MatchLists& lists, MatchOptions options = {},
                    const expansion::ResolvedSnippetPolicy& policy = {}) {
  // With and without the snippets' trigger index: the same answer.
  auto plain = expansion_find_match(buffer, lists, policy, options);
  if (lists.snippets) {
    auto index = snippet_trigger_index_build(*lists.snippets);
    MatchLists indexed = lists;
    indexed.snippet_index = &index;
    auto m = expansion_find_match(buffer, indexed, policy, options);
    EXPECT_EQ(m.outcome, plain.outcome) << buffer;
    EXPECT_EQ(m.index, plain.index) << buffer;
    EXPECT_EQ(m.trigger, plain.trigger) << buffer;
    EXPECT_EQ(m.delete_count, plain.delete_count) << buffer;
  }
  return plain;
}

TEST(ExpansionMatch, TriggerFiresOnlyAfterABoundaryAndCountsCharacters) {
  std::vector<SnippetItem> snippets{snippet("s1", "addr"), snippet("s2", "café")};
  MatchLists lists;
  lists.snippets = &snippets;
  struct Case {
    std::string buffer;
    bool fires;
    std::string trigger;
    uint64_t delete_count;
  } cases[] = {
      {"addr ", true, "addr", 5},
      {"addr", true, "addr", 4},
      {"xaddr ", false, "", 0},
      {"9addr ", false, "", 0},
      {"(addr ", true, "addr", 5},
      {"hello addr\t ", true, "addr", 6},
      {"éaddr ", false, "", 0},
      {"café ", true, "café", 5},  // four characters and the delimiter, not bytes
      {"au café  ", true, "café", 6},
      {"   ", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    auto m = find(c.buffer, lists);
    EXPECT_EQ(m.outcome == ExpansionMatch::Fire, c.fires) << c.buffer;
    if (c.fires) {
      EXPECT_EQ(m.trigger, c.trigger) << c.buffer;
      EXPECT_EQ(m.delete_count, c.delete_count) << c.buffer;
    }
  }
}

TEST(ExpansionMatch, LongestTriggerWinsWhateverTheListOrder) {
  std::vector<SnippetItem> snippets{snippet("br", "br"), snippet("abbr", "abbr"), snippet("al", "x", {"zz", "yabbr"}),
                                    snippet("one", "r"), snippet("sp", " qq ")};
  MatchLists lists;
  lists.snippets = &snippets;
  auto m = find("abbr ", lists);
  ASSERT_EQ(m.outcome, ExpansionMatch::Fire);
  EXPECT_EQ(m.index, 1u);
  m = find("yabbr ", lists);  // an alias is a trigger too, and the longest
  ASSERT_EQ(m.outcome, ExpansionMatch::Fire);
  EXPECT_EQ(m.index, 2u);
  EXPECT_EQ(m.trigger, "yabbr");
  m = find("x br ", lists);
  ASSERT_EQ(m.outcome, ExpansionMatch::Fire);
  EXPECT_EQ(m.index, 0u);
  m = find("(r ", lists);  // a one-character trigger
  ASSERT_EQ(m.outcome, ExpansionMatch::Fire);
  EXPECT_EQ(m.index, 3u);
  m = find("a qq ", lists);  // triggers are trimmed
  ASSERT_EQ(m.outcome, ExpansionMatch::Fire);
  EXPECT_EQ(m.index, 4u);
  EXPECT_EQ(m.delete_count, 3u);
}

TEST(ExpansionMatch, KindsTakePrecedenceInTheirOrder) {
  std::vector<settings::TextCommand> cmds(1);
  cmds[0].trigger = "go";
  cmds[0].action = "parsers";
  std::vector<GeniusItem> genius(1);
  genius[0].id = "g";
  genius[0].abbreviation = "go";
  std::vector<PasswordItem> unprotected(1), vault(1);
  unprotected[0].id = "u";
  unprotected[0].abbreviation = "go";
  vault[0].id = "v";
  vault[0].abbreviation = "go";
  std::vector<TemplateItem> templates(1);
  templates[0].id = "t";
  templates[0].abbreviation = "go";
  std::vector<SnippetItem> snippets{snippet("s", "go")};

  struct Case {
    int present;  // kinds present: bit 0 commands ... bit 5 snippets
    MatchKind expected;
  } cases[] = {
      {0b111111, MatchKind::TextCommand}, {0b111110, MatchKind::Genius},
      {0b111100, MatchKind::UnprotectedPassword}, {0b111000, MatchKind::VaultPassword},
      {0b110000, MatchKind::Template}, {0b100000, MatchKind::Snippet},
  };
  for (const auto& c : cases) {
    MatchLists lists;
    lists.text_commands_enabled = c.present & 1;
    lists.text_commands = &cmds;
    lists.genius = (c.present & 2) ? &genius : nullptr;
    lists.unprotected = (c.present & 4) ? &unprotected : nullptr;
    lists.vault = (c.present & 8) ? &vault : nullptr;
    lists.templates_enabled = c.present & 16;
    lists.templates = &templates;
    lists.snippets = (c.present & 32) ? &snippets : nullptr;
    auto m = find("go ", lists);
    ASSERT_EQ(m.outcome, ExpansionMatch::Fire) << c.present;
    EXPECT_EQ(m.kind, c.expected) << c.present;
    EXPECT_EQ(m.delete_count, 3u);
  }
}

TEST(ExpansionMatch, PasswordsNeedTheWholeWordAndTheFirstEntryDecides) {
  std::vector<PasswordItem> unprotected(3), vault(1);
  unprotected[0].abbreviation = "pw";
  unprotected[0].encrypted = true;  // passed over
  unprotected[1].abbreviation = "pw";
  unprotected[1].disabled = true;  // found first: blocks the next one
  unprotected[2].abbreviation = "pw";
  vault[0].abbreviation = "pw";
  MatchLists lists;
  lists.unprotected = &unprotected;
  auto m = find("mypw ", lists);
  EXPECT_EQ(m.outcome, ExpansionMatch::None);
  m = find("PW ", lists);
  EXPECT_EQ(m.outcome, ExpansionMatch::None);
  m = find("my pw ", lists);
  EXPECT_EQ(m.outcome, ExpansionMatch::None);
  lists.vault = &vault;
  m = find("my pw ", lists);
  ASSERT_EQ(m.outcome, ExpansionMatch::Fire);
  EXPECT_EQ(m.kind, MatchKind::VaultPassword);
}

TEST(ExpansionMatch, ExceptPolicySkipsToTheNextCandidate) {
  std::vector<SnippetItem> snippets{snippet("blocked", "sig"), snippet("other", "sig")};
  MatchLists lists;
  lists.snippets = &snippets;
  expansion::ResolvedSnippetPolicy policy;
  policy.mode = expansion::PolicyMode::Except;
  policy.snippet_ids = {"blocked"};
  auto m = find("sig ", lists, {}, policy);
  ASSERT_EQ(m.outcome, ExpansionMatch::Fire);
  EXPECT_EQ(m.index, 1u);
  policy.snippet_ids = {"blocked", "other"};
  EXPECT_EQ(find("sig ", lists, {}, policy).outcome, ExpansionMatch::None);
}

TEST(ExpansionMatch, AsYouTypeDefersATriggerThatMayGrow) {
  std::vector<SnippetItem> snippets{snippet("a", "addr"), snippet("w", "addrw")};
  MatchLists lists;
  lists.snippets = &snippets;
  EXPECT_EQ(find("addr", lists, {.as_you_type = true}).outcome, ExpansionMatch::Defer);
  auto m = find("addr", lists, {.as_you_type = true, .final_check = true});
  ASSERT_EQ(m.outcome, ExpansionMatch::Fire);
  EXPECT_EQ(m.index, 0u);
  m = find("addrw", lists, {.as_you_type = true});
  ASSERT_EQ(m.outcome, ExpansionMatch::Fire);
  EXPECT_EQ(m.index, 1u);
  // A delimiter decides at once.
  EXPECT_EQ(find("addr ", lists).outcome, ExpansionMatch::Fire);
}

TEST(ExpansionMatch, DisabledItemsAndTemplatesSwitchedOffNeverFire) {
  auto s = snippet("s", "xx");
  s.disabled = true;
  std::vector<SnippetItem> snippets{s};
  std::vector<TemplateItem> templates(1);
  templates[0].abbreviation = "xx";
  MatchLists lists;
  lists.snippets = &snippets;
  lists.templates = &templates;
  EXPECT_EQ(find("xx ", lists).outcome, ExpansionMatch::None);
  lists.templates_enabled = true;
  EXPECT_EQ(find("xx ", lists).kind, MatchKind::Template);
}

}  // namespace

// The matching rules of the expansion check: the boundary before a trigger,
// the longest trigger winning, the precedence of the kinds, the window
// policy, deferral of a trigger that may still grow, and Backspace counts
// in characters.
#include <gtest/gtest.h>

#include "expansion/expansion_match.h"

#include <algorithm>
#include <cstdio>
#include <random>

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

// The snippet matching as a walk over the whole list, the way the check
// worked before its trigger index: the index must give the same answers.
ExpansionMatch walk_snippets(std::string_view buffer, const std::vector<SnippetItem>& ss,
                             const expansion::ResolvedSnippetPolicy& policy, MatchOptions options) {
  ExpansionMatch none;
  auto trim = [](std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r'))
      t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r'))
      t.remove_suffix(1);
    return t;
  };
  size_t end = buffer.find_last_not_of(" \t\n\r");
  if (end == std::string_view::npos) return none;
  std::string_view typed = buffer.substr(0, end + 1);
  uint64_t tail = buffer.size() - typed.size();
  auto ends = [&](std::string_view t) { return !t.empty() && typed.ends_with(t); };
  auto triggers = [&](const SnippetItem& s) {
    std::vector<std::string_view> out;
    if (auto t = trim(s.abbreviation); !t.empty()) out.push_back(t);
    for (const auto& a : s.aliases)
      if (auto t = trim(a); !t.empty()) out.push_back(t);
    return out;
  };
  std::vector<std::string> removed;
  auto is_removed = [&](std::string_view id) { return std::count(removed.begin(), removed.end(), id) > 0; };
  for (;;) {
    const SnippetItem* s = nullptr;
    size_t index = 0;
    std::string_view best;
    for (size_t k = 0; k < ss.size() && !s; ++k) {
      if (ss[k].disabled || is_removed(ss[k].id)) continue;
      for (auto t : triggers(ss[k]))
        if (ends(t) && t.size() > best.size()) best = t;
      if (!best.empty()) s = &ss[k], index = k;
    }
    if (!s) return none;
    bool boundary = trigger_at_boundary(typed, best.size());
    bool allowed = window_policy_allows(policy, s->id, s->tags, s->folderId);
    auto others = [&](auto&& pred) {
      for (const auto& o : ss) {
        if (o.disabled || o.id == s->id || is_removed(o.id)) continue;
        for (auto t : triggers(o))
          if (pred(t)) return true;
      }
      return false;
    };
    if (boundary && options.as_you_type && allowed && !options.final_check &&
        others([&](std::string_view t) { return t.size() > best.size() && t.starts_with(best); })) {
      ExpansionMatch d;
      d.outcome = ExpansionMatch::Defer;
      return d;
    }
    if (!(boundary && allowed) || others([&](std::string_view t) { return t.size() > best.size() && ends(t); })) {
      removed.emplace_back(s->id);
      continue;
    }
    ExpansionMatch m;
    m.outcome = ExpansionMatch::Fire;
    m.index = index;
    m.trigger = std::string(best);
    m.delete_count = best.size() + tail;  // the walk's cases are ASCII
    return m;
  }
}

ExpansionMatch find(std::string_view buffer, const MatchLists& lists, MatchOptions options = {},
                    const expansion::ResolvedSnippetPolicy& policy = {}) {
  return expansion_find_match(buffer, lists, policy, options);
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

namespace {

// Random lists over a small alphabet (so that triggers end, start and
// repeat one another), with repeated ids, aliases, padded and disabled
// triggers, and a policy that leaves some ids out: the indexed check answers
// as the whole-list walk does, at a delimiter and as you type.
TEST(ExpansionMatch, IndexedCheckAnswersAsTheWholeListWalk) {
  std::mt19937 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto word = [&](int max_len) {
    static const char kLetters[] = "ab-;";
    std::string w;
    for (int n = 1 + pick(max_len); n > 0; --n) w += kLetters[pick(4)];
    return w;
  };
  int fired = 0, deferred = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<SnippetItem> snippets;
    for (int n = 1 + pick(12); n > 0; --n) {
      SnippetItem s;
      s.id = "id" + std::to_string(pick(8));
      s.abbreviation = pick(6) == 0 ? " " + word(4) + " " : (pick(8) == 0 ? std::string() : word(4));
      for (int a = pick(3); a > 0; --a) s.aliases.push_back(pick(4) == 0 ? s.abbreviation.str() : word(5));
      s.disabled = pick(7) == 0;
      snippets.push_back(std::move(s));
    }
    expansion::ResolvedSnippetPolicy policy;
    if (pick(3) == 0) {
      policy.mode = expansion::PolicyMode::Except;
      policy.snippet_ids = {"id" + std::to_string(pick(8))};
    }
    auto index = snippet_trigger_index_build(snippets);
    MatchLists lists;
    lists.snippets = &snippets;
    lists.snippet_index = &index;
    for (int b = 0; b < 20; ++b) {
      std::string buffer = word(3) + (pick(2) ? " " : "") + word(6) + (pick(3) ? " " : "");
      for (MatchOptions o : {MatchOptions{}, MatchOptions{.as_you_type = true},
                             MatchOptions{.as_you_type = true, .final_check = true}}) {
        auto want = walk_snippets(buffer, snippets, policy, o);
        auto got = expansion_find_match(buffer, lists, policy, o);
        ASSERT_EQ(got.outcome, want.outcome) << "round " << round << " buffer '" << buffer << "'";
        EXPECT_EQ(got.index, want.index) << "round " << round << " buffer '" << buffer << "'";
        EXPECT_EQ(got.trigger, want.trigger) << "round " << round << " buffer '" << buffer << "'";
        EXPECT_EQ(got.delete_count, want.delete_count) << "round " << round << " buffer '" << buffer << "'";
        fired += got.outcome == ExpansionMatch::Fire;
        deferred += got.outcome == ExpansionMatch::Defer;
      }
    }
  }
  // The lists are dense enough that both answers come up often.
  EXPECT_GT(fired, 500);
  EXPECT_GT(deferred, 100);
}

}  // namespace

namespace {

// The index's content in text order: each run's text, positions and flag.
std::vector<std::tuple<std::string, std::vector<uint32_t>, bool>> index_content(const SnippetTriggerIndex& index) {
  std::vector<std::tuple<std::string, std::vector<uint32_t>, bool>> out;
  for (uint32_t n : index.order()) {
    const auto& r = index.runs()[n];
    std::vector<uint32_t> positions;
    for (uint32_t k = r.first; k < r.first + r.count; ++k) positions.push_back(index.position_at(k));
    out.emplace_back(std::string(index.text(r)), positions, r.longer_follows != 0);
    EXPECT_EQ(index.find(index.text(r)), &r);
  }
  return out;
}

}  // namespace

TEST(ExpansionMatch, UpdatedIndexEqualsAFreshBuild) {
  // Each edit reaches the index both ways: found by comparing the lists, and
  // named by the store as the stretch it changed.
  for (const bool named : {false, true}) {
    std::mt19937 rng(5);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto word = [&] {
      static const char kLetters[] = "ab;";
      std::string w;
      for (int n = 1 + pick(4); n > 0; --n) w += kLetters[pick(3)];
      return w;
    };
    auto make = [&](int i) {
      SnippetItem s = snippet("id" + std::to_string(i), pick(10) == 0 ? " " + word() : word());
      for (int a = pick(3); a > 0; --a) s.aliases.push_back(pick(5) == 0 ? s.abbreviation.str() : word());
      s.disabled = pick(9) == 0;
      return s;
    };
    for (int round = 0; round < 40; ++round) {
      std::vector<SnippetItem> list;
      for (int n = pick(200); n > 0; --n) list.push_back(make(pick(1000)));
      SnippetTriggerIndex index;
      index.update(list);
      for (int step = 0; step < 60; ++step) {
        // One change in one stretch, as the store publishes them; now and
        // then a large one, which the update answers with a build.
        const size_t at = list.empty() ? 0 : static_cast<size_t>(pick(static_cast<int>(list.size())));
        core::ListStretch changed{at, 1, 1};
        switch (list.empty() ? 1 : pick(7)) {
          case 0: list[at].abbreviation = word(); break;
          case 1:
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), make(pick(1000)));
            changed = {at, 0, 1};
            break;
          case 2:
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            changed = {at, 1, 0};
            break;
          case 3: list[at].disabled = !list[at].disabled; break;
          case 4: list[at].aliases.push_back(word()); break;
          case 5: {
            const size_t end = std::min(list.size(), at + 3);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at), list.begin() + static_cast<std::ptrdiff_t>(end));
            changed = {at, end - at, 0};
            break;
          }
          default:
            std::shuffle(list.begin(), list.end(), rng);
            changed = {0, list.size(), list.size()};
            break;
        }
        if (named) index.update(list, changed);
        else index.update(list);
        auto fresh = snippet_trigger_index_build(list);
        ASSERT_EQ(index_content(index), index_content(fresh)) << "named " << named << " round " << round << " step " << step;
        ASSERT_EQ(index.lengths(), fresh.lengths()) << "round " << round << " step " << step;
        MatchLists lists;
        lists.snippets = &list;
        lists.snippet_index = &index;
        for (int b = 0; b < 5; ++b) {
          std::string buffer = word() + (pick(2) ? " " : "") + word() + (pick(3) ? " " : "");
          for (MatchOptions o : {MatchOptions{}, MatchOptions{.as_you_type = true}}) {
            auto want = walk_snippets(buffer, list, {}, o);
            auto got = expansion_find_match(buffer, lists, {}, o);
            ASSERT_EQ(got.outcome, want.outcome) << "buffer '" << buffer << "'";
            EXPECT_EQ(got.index, want.index) << "buffer '" << buffer << "'";
          }
        }
      }
    }
  }
}

TEST(ExpansionMatch, AnIndexPatchedThousandsOfTimesEqualsAFreshBuild) {
  // Enough snippets and edits in one place that the index's blocks (of list
  // positions and of texts in order) fill, split and empty again.
  std::vector<SnippetItem> list;
  for (int i = 0; i < 3000; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "t%05d", i);
    list.push_back(snippet("id" + std::to_string(i), text, {i % 50 == 0 ? "shared" : ""}));
  }
  SnippetTriggerIndex index = snippet_trigger_index_build(list);
  auto check = [&](const std::string& when) {
    auto fresh = snippet_trigger_index_build(list);
    ASSERT_EQ(index_content(index), index_content(fresh)) << when;
    ASSERT_EQ(index.lengths(), fresh.lengths()) << when;
    MatchLists lists;
    lists.snippets = &list;
    lists.snippet_index = &index;
    for (const char* buffer : {"x t01499 ", "x u0600 ", "x u06", "x shared ", "x t0299"}) {
      for (MatchOptions o : {MatchOptions{}, MatchOptions{.as_you_type = true}}) {
        auto want = walk_snippets(buffer, list, {}, o);
        auto got = expansion_find_match(buffer, lists, {}, o);
        ASSERT_EQ(got.outcome, want.outcome) << when << " buffer '" << buffer << "'";
        ASSERT_EQ(got.index, want.index) << when << " buffer '" << buffer << "'";
      }
    }
  };
  // New texts next to each other in text order, inserted about one list
  // position.
  for (int i = 0; i < 2500; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "u%04d", i);
    const size_t at = 1400 + static_cast<size_t>(i * 37 % 200);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at),
                snippet("new" + std::to_string(i), text, {i % 97 == 0 ? "shared" : ""}));
    index.update(list, {at, 0, 1});
    if (i % 250 == 0) check("insert " + std::to_string(i));
  }
  check("after the inserts");
  // Taken out again from that place, then edits across the list.
  for (int i = 0; i < 2500; ++i) {
    list.erase(list.begin() + 1500 + (i % 7));
    index.update(list, {static_cast<size_t>(1500 + i % 7), 1, 0});
    if (i % 250 == 0) check("erase " + std::to_string(i));
  }
  check("after the erases");
  std::mt19937 rng(11);
  for (int i = 0; i < 600; ++i) {
    const size_t at = rng() % (list.size() - 4);
    list[at].disabled = !list[at].disabled;
    list[at + 2].abbreviation = list[at + 2].abbreviation + "z";
    index.update(list, {at, 3, 3});
    if (i % 100 == 0) check("edit " + std::to_string(i));
  }
  check("after the edits");
  // A stretch that does not fit the lists is not trusted.
  list.erase(list.begin() + 10);
  index.update(list, {500, 3, 0});
  check("a stretch that does not fit");
}
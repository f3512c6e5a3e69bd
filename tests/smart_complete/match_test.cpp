// The completion matcher: the ranking of snippets, genius snippets, logins
// and templates for a query and its context, the normal form, and the
// helpers its callers share (trailing phrase, line count, shared words).
#include <gtest/gtest.h>

#include "smart_complete/smart_match.h"
#include "smart_complete/text_forms.h"

namespace quillon::smart_complete {
namespace {

SnippetRecord snip(std::string id, std::string abbr, std::string name = "", std::string content = "",
                   uint32_t use = 0) {
  SnippetRecord s;
  s.id = std::move(id);
  s.abbreviation = std::move(abbr);
  s.name = std::move(name);
  s.content = std::move(content);
  s.use_count = use;
  return s;
}

std::vector<std::string> ids(const std::vector<SnippetMatch>& ms) {
  std::vector<std::string> out;
  for (const auto& m : ms) out.push_back(m.id);
  return out;
}

TEST(SmartMatch, RanksByTheKeysInOrderThenStoreOrder) {
  SnippetRecord disabled = snip("off", "sig", "Off");
  disabled.disabled = true;
  SnippetRecord aliased = snip("alias", "zzz", "Alias");
  aliased.aliases = {"sigx", " ", "zzz"};
  struct Case {
    const char* what;
    std::vector<SnippetRecord> snippets;
    std::string query, context;
    bool content;
    size_t max;
    std::vector<std::string> expected;
  } cases[] = {
      {"exact, then prefix, then name", {snip("xdes", "xdes", "Design sig"), snip("long", "signoff"), snip("sig", "sig")},
       "sig", "sig", false, 5, {"sig", "long", "xdes"}},
      {"an accent in the query", {snip("c", "cafe")}, "Café", "Café", false, 5, {"c"}},
      {"an accent in the trigger", {snip("c", "Café")}, "cafe", "cafe", false, 5, {"c"}},
      {"ties keep store order", {snip("a", "note1"), snip("b", "note2")}, "note", "note", false, 5, {"a", "b"}},
      {"then the use count", {snip("a", "note1", "", "", 1), snip("b", "note2", "", "", 7)}, "note", "note", false, 5,
       {"b", "a"}},
      {"a disabled snippet never, even exact", {disabled, snip("on", "sigma")}, "sig", "sig", false, 5, {"on"}},
      {"aliases are triggers", {aliased}, "sigx", "sigx", false, 5, {"alias"}},
      {"a blank query makes every trigger a prefix", {snip("a", "x1", "", "", 1), snip("b", "y2", "", "", 3)}, "  ",
       "  ", false, 5, {"b", "a"}},
      {"an empty query finds nothing", {snip("a", "x")}, "", "", false, 5, {}},
      {"maximum 0", {snip("a", "sig")}, "sig", "sig", false, 0, {}},
      {"no trigger, name or title: skipped", {snip("a", " ", " ")}, " ", " ", false, 5, {}},
      {"a word run beats a prefix, not an exact trigger",
       {snip("pre", "patx"), snip("run", "zz1", "Run", "Thank you for your patience"), snip("ex", "pat")}, "pat",
       "thank you for your pat", true, 5, {"ex", "run", "pre"}},
  };
  for (const auto& c : cases) {
    MatchCorpus corpus{prepare_snippets(c.snippets), nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(ids(smart_match_candidates(c.query, c.context, c.content, corpus, c.max)), c.expected) << c.what;
  }
}

TEST(SmartMatch, FillsEachKindAndCountsWordRuns) {
  MatchCorpus corpus;
  corpus.snippets = prepare_snippets({snip("s", "zz1", "Reply", "Thank you for your patience")});
  corpus.genius = prepare_genius({{"g", "gpat", std::nullopt, "Line one<br>Line two", {"t"}, "f", 2, false}});
  corpus.templates = prepare_templates({{"t", "Pat template", "patt", "preview text", {}, 0, false}});
  corpus.vault = prepare_logins({{"v", "Pat login", "vp", "ann", {}, 0, true}}, EntryKind::Vault);
  auto ms = smart_match_candidates("pat", "thank you for your pat", true, corpus, 10);
  // Run, then the template's prefix, the genius substring, the login's name.
  ASSERT_EQ(ids(ms), (std::vector<std::string>{"s", "t", "g", "v"}));
  EXPECT_EQ(ms[0].type, "text");
  EXPECT_EQ(ms[0].matched_word_count, 5u);
  EXPECT_TRUE(ms[0].matched_by_content);
  EXPECT_EQ(ms[1].type, "template");
  EXPECT_EQ(ms[2].type, "genius");
  EXPECT_EQ(ms[2].name, "gpat");  // no title: the abbreviation
  EXPECT_EQ(ms[2].line_count, 2u);
  EXPECT_EQ(ms[3].type, "vault");  // a disabled vault entry still takes part
  EXPECT_EQ(ms[3].username, "ann");
  EXPECT_EQ(snippet_match_serialize(ms[2]).dump(),
            R"({"id":"g","name":"gpat","abbreviation":"gpat","template":"Line one<br>Line two","type":"genius",)"
            R"("tags":["t"],"matchedByContent":false,"matchedBySmart":false,"matchedWordCount":0,"lineCount":2,)"
            R"("folderId":"f"})");
  // One context word never makes a run.
  auto one = smart_match_candidates("thanks", "thanks", true, corpus, 10);
  for (const auto& m : one) EXPECT_EQ(m.matched_word_count, 0u) << m.id;
}

TEST(SmartMatch, MaximumCutsTheList) {
  std::vector<SnippetRecord> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(snip("s" + std::to_string(i), "ab" + std::to_string(i)));
  MatchCorpus corpus{prepare_snippets(twelve), nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(smart_match_candidates("ab", "ab", false, corpus, 5).size(), 5u);
}

TEST(TextForms, NormalAndWordForms) {
  EXPECT_EQ(normalize_for_match("Ÿ CAFÉ Straße"), "y cafe straße");
  EXPECT_EQ(normalize_for_match("ABC"), "abc");
  EXPECT_EQ(reduce_to_words("hello,   world!"), "hello world");
  EXPECT_EQ(reduce_to_words("  ¡Año 2024!  "), "Año 2024");
  EXPECT_EQ(last_word("one two  "), "two");
}

TEST(MatchHelpers, LineCountsSharedWordsAndTrailingPhrases) {
  const std::pair<const char*, uint32_t> lines[] = {
      {"<p>One</p><p>Two</p>", 2}, {"<br><br>", 1}, {"", 1}, {"a\n\n b \n", 2}, {"<li>x</li><LI>y</LI>z", 3}};
  for (auto [text, n] : lines) EXPECT_EQ(rich_text_line_count(text), n) << text;

  EXPECT_EQ(smart_word_set("The {{date}} meeting &amp; agenda", 4), (std::set<std::string>{"meeting", "agenda"}));
  EXPECT_EQ(smart_word_set("<b>Réunion</b>&broken text", 4), (std::set<std::string>{"reunion", "broken"}));

  struct Case {
    const char* line;
    std::vector<std::string> candidates;
    std::optional<size_t> chars;
  } phrases[] = {
      {"Dear Sir, thank yo", {"Thank you for your help"}, 8},
      {"  Café olé bi", {"x", "cafe ole big"}, 11},
      {"thank", {"thank you"}, std::nullopt},
      {"say thank yo", {"thanks"}, std::nullopt},
      {"one two", {}, std::nullopt},
  };
  for (const auto& p : phrases) EXPECT_EQ(trailing_phrase_match(p.line, p.candidates), p.chars) << p.line;
}

}  // namespace
}  // namespace quillon::smart_complete

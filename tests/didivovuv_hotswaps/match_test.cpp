// Hotswap matching as the editor's preview and the popup see it: folding,
// the three modes, pattern captures and refusals, rendering and applying.
#include <gtest/gtest.h>

#include "core/utf8.h"
#include "didivovuv_hotswaps/hotswap_match.h"

namespace quillon::didivovuv_hotswaps {
namespace {

using Mode = HotswapMatchMode;
using Scope = HotswapScope;

struct Case {
  const char* what;
  const char* trigger;
  bool pattern;
  Mode mode;
  std::vector<HotswapSwap> swaps;
  const char* sample;
  bool matched;
  std::vector<std::pair<std::string, std::string>> captures;
  std::vector<std::string> outputs;
  const char* pattern_error = nullptr;
};

const Case kCases[] = {
    {"accents, case and inner spaces are ignored", "cafe con leche", false, Mode::Exact, {{"latte", Scope::Trigger}},
     "Café  Con Leche", true, {}, {"latte"}},
    {"exact keeps the text's outer white space around a trigger-scope result", "hola", false, Mode::Exact,
     {{"adios", Scope::Trigger}, {"chau", Scope::Line}}, "  Hola\n", true, {}, {"  adios\n", "chau"}},
    {"exact needs the whole text", "hola", false, Mode::Exact, {{"x", Scope::Trigger}}, "hola mundo", false, {}, {}},
    {"included replaces only the first occurrence", "cat", false, Mode::Included, {{"dog", Scope::Trigger}},
     "concatenate cat", true, {}, {"condogenate cat"}},
    {"included keeps surrounding spaces of the text", "kg", false, Mode::Included, {{"kilos", Scope::Trigger}},
     "5   KG  net", true, {}, {"5   kilos  net"}},
    {"and: every word anywhere, the result is the replacement alone", "red car", false, Mode::And,
     {{"coche rojo", Scope::Trigger}}, "the car is red", true, {}, {"coche rojo"}},
    {"and: a missing word refuses", "red car", false, Mode::And, {{"x", Scope::Trigger}}, "the car is blue", false, {}, {}},
    {"an all-space trigger never matches", "   ", false, Mode::Included, {{"x", Scope::Trigger}}, "a b", false, {}, {}},
    {"blank replacements give no output", "a", false, Mode::Exact, {{"  ", Scope::Trigger}, {"b", Scope::Trigger}}, "A",
     true, {}, {"b"}},
    {"a non-pattern replacement keeps its placeholders", "x", false, Mode::Exact, {{"{{x}}!", Scope::Trigger}}, "x", true,
     {}, {"{{x}}!"}},
    {"pattern capture with its unit", "{{n}} kg", true, Mode::Exact, {{"{{n}} kilogramos", Scope::Trigger}}, "5 kg", true,
     {{"n", "5"}}, {"5 kilogramos"}},
    {"pattern: an empty capture refuses", "{{n}} kg", true, Mode::Exact, {{"x", Scope::Trigger}}, " kg", false, {}, {}},
    {"pattern: the literal keeps its leading space", "{{n}} kg", true, Mode::Exact, {{"x", Scope::Trigger}}, "5kg", false,
     {}, {}},
    {"pattern: inner literals are found leftmost", "de {{x}} a {{y}}", true, Mode::Exact,
     {{"{{y}} <- {{x}}", Scope::Trigger}}, "de Lima a Cusco a Puno", true, {{"x", "Lima"}, {"y", "Cusco a Puno"}},
     {"Cusco a Puno <- Lima"}},
    {"pattern: a capture keeps case and accents", "{{x}}!", true, Mode::Exact, {{"¡{{X}}!", Scope::Trigger}}, "Árbol!",
     true, {{"x", "Árbol"}}, {"¡Árbol!"}},
    {"pattern: one capture takes the trimmed text", "{{a}}", true, Mode::Exact, {{"[{{a}}]", Scope::Trigger}},
     "  dos  palabras ", true, {{"a", "dos  palabras"}}, {"  [dos  palabras] "}},
    {"pattern: names fold, unknown ones are written back", "{{x}} = {{Peso}}", true, Mode::Exact,
     {{"{{PESO}} {{z}}", Scope::Line}}, "a = 70", true, {{"x", "a"}, {"peso", "70"}}, {"70 {{z}}"}},
    {"pattern: wildcards fill in order", "{{}} y {{*}}", true, Mode::Exact, {{"{{*}} y {{}}", Scope::Trigger}},
     "pan y vino", true, {{"*", "pan"}, {"*", "vino"}}, {"pan y vino"}},
    {"pattern without a capture is refused", "5 kg", true, Mode::Exact, {{"x", Scope::Trigger}}, "5 kg", false, {}, {},
     "Pattern mode needs at least one {{capture}} in the trigger."},
    {"adjacent captures are refused", "{{a}}{{b}}", true, Mode::Exact, {{"x", Scope::Trigger}}, "ab", false, {}, {},
     "Two captures can't sit side by side — put some text between them."},
    {"an unclosed brace is literal text", "{{a kg", true, Mode::Exact, {{"x", Scope::Trigger}}, "{{a kg", false, {}, {},
     "Pattern mode needs at least one {{capture}} in the trigger."},
    {"an empty sample never matches", "{{a}}", true, Mode::Exact, {{"x", Scope::Trigger}}, " \t ", false, {}, {}},
};

TEST(HotswapMatch, PreviewTable) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    HotswapInput rule;
    rule.trigger = c.trigger;
    rule.pattern = c.pattern;
    rule.matchMode = c.mode;
    rule.swaps = c.swaps;
    auto p = hotswap_preview(rule, c.sample);
    EXPECT_EQ(p.matched, c.matched);
    EXPECT_EQ(p.captures, c.captures);
    EXPECT_EQ(p.outputs, c.outputs);
    EXPECT_EQ(p.pattern_error, c.pattern_error ? std::optional<std::string>(c.pattern_error) : std::nullopt);
  }
}

TEST(HotswapMatch, FoldingKeepsSpansBackToTheSource) {
  auto f = hotswap_fold_text(core::utf8_to_u32("  Ñu\t \u00a0ÉS "));
  EXPECT_EQ(core::u32_to_utf8(f.chars), "nu es");
  std::vector<std::pair<size_t, size_t>> spans = {{2, 3}, {3, 4}, {4, 7}, {7, 8}, {8, 9}};
  EXPECT_EQ(f.spans, spans);
  // The first character of a multi-character lower case; letters outside the table stay.
  EXPECT_EQ(hotswap_normalize("\u0130ß Æ Ω"), "iß æ ω");
}

TEST(HotswapMatch, PreviewReplyShape) {
  HotswapInput rule;
  rule.pattern = true;
  rule.trigger = "no holes";
  auto v = hotswap_preview_to_value(hotswap_preview(rule, "x"));
  EXPECT_EQ(v.dump(), R"({"matched":false,"patternError":"Pattern mode needs at least one {{capture}} in the trigger.","captures":[],"outputs":[]})");
  rule.pattern = false;
  rule.trigger = "x";
  EXPECT_EQ(hotswap_preview_to_value(hotswap_preview(rule, "x")).dump(), R"({"matched":true,"captures":[],"outputs":[]})");
}

TEST(HotswapMatch, EntriesPutPatternsFirstAndCountLines) {
  HotswapData d;
  auto add = [&](std::string trigger, bool pattern, Mode mode, std::vector<HotswapSwap> swaps, bool enabled = true) {
    Hotswap h;
    h.id = trigger;
    h.trigger = std::move(trigger);
    h.pattern = pattern;
    h.matchMode = mode;
    h.swaps = std::move(swaps);
    h.enabled = enabled;
    d.hotswaps.push_back(h);
  };
  add("kg", false, Mode::Included, {{"kilos", Scope::Trigger}, {"a\nb\n", Scope::Line}});
  add("5", false, Mode::And, {{"five", Scope::Trigger}});
  add("{{n}} kg", true, Mode::Exact, {{"{{n}} kilogramos", Scope::Trigger}});
  add("5 kg", false, Mode::Exact, {{"off", Scope::Trigger}}, false);
  add("5 kg", false, Mode::Exact, {});
  auto e = hotswap_entries(d, "5 kg");
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].content, "5 kilogramos");
  EXPECT_EQ(e[0].trigger, "{{n}} kg");
  EXPECT_FALSE(e[0].line);
  EXPECT_EQ(e[1].content, "5 kilos");
  EXPECT_EQ(e[2].content, "a\nb\n");
  EXPECT_TRUE(e[2].line);
  EXPECT_EQ(e[2].line_count, 2u);
  EXPECT_EQ(e[3].content, "five");
  EXPECT_TRUE(e[3].line);  // every swap of an "and" hotswap is whole
  EXPECT_TRUE(hotswap_entries(d, "  ").empty());
  EXPECT_EQ(content_line_count(""), 1u);
  EXPECT_EQ(content_line_count("a\r\nb\n\nc"), 4u);
}

}  // namespace
}  // namespace quillon::didivovuv_hotswaps

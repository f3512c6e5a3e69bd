// The template grammar (what is an element and what stays text) and the
// formula evaluator's results and error texts.
#include <gtest/gtest.h>

#include <string>

#include "genius/parser/calc_formula.h"
#include "genius/parser/template_parser.h"

namespace quillon::genius {
namespace {

using nlohmann::json;

// The parse as compact JSON, the form the builder page receives.
std::string parsed(std::string_view text) { return json(parsed_template_to_value(genius_template_parse(text))).dump(); }

std::string text_only(std::string_view t) {
  return json{{"choice_count", 0}, {"segments", {{{"type", "text"}, {"content", t}}}}}.dump();
}

TEST(TemplateParser, ElementsAndLiteralFallbacks) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // the parse as JSON (keys sorted)
  };
  const json input_name{{"type", "input"}, {"label", "Name"}, {"validation", "text"}, {"regex", nullptr}};
  const Case cases[] = {
      {"empty", "", json{{"choice_count", 0}, {"segments", json::array()}}.dump()},
      {"plain", "no elements here", text_only("no elements here")},
      {"input and calculation",
       "Dear $(input:Name:text), total $(calc:Total:a, b:a*b:1)",
       json{{"choice_count", 0},
            {"segments",
             {{{"type", "text"}, {"content", "Dear "}},
              input_name,
              {{"type", "text"}, {"content", ", total "}},
              {{"type", "calculate"}, {"label", "Total"}, {"variables", {"a", "b"}}, {"formula", "a*b"}, {"decimals", 1}}}}}
           .dump()},
      {"regex part", "$(input:Zip:regex:\\d{5})",
       json{{"choice_count", 0},
            {"segments", {{{"type", "input"}, {"label", "Zip"}, {"validation", "regex"}, {"regex", "\\d{5}"}}}}}.dump()},
      {"empty variables stay text", "$(calc:X::a+1)", text_only("$(calc:X::a+1)")},
      {"decimals 300 read as 2", "$(calc:X:a:a+1:300)",
       json{{"choice_count", 0},
            {"segments",
             {{{"type", "calculate"}, {"label", "X"}, {"variables", {"a"}}, {"formula", "a+1"}, {"decimals", 2}}}}}
           .dump()},
      {"several defaults", "(a*: x/ b*: y)",
       json{{"choice_count", 1},
            {"segments",
             {{{"type", "choice"},
               {"index", 0},
               {"group",
                {{"choices",
                  {{{"key", "a"}, {"value", "x"}, {"isDefault", true}},
                   {{"key", "b"}, {"value", "y"}, {"isDefault", true}}}}}}}}}}
           .dump()},
      {"a value holds / and :", "(a: x/y: z/1)",
       json{{"choice_count", 1},
            {"segments",
             {{{"type", "choice"},
               {"index", 0},
               {"group", {{"choices", {{{"key", "a"}, {"value", "x"}, {"isDefault", false}},
                                       {{"key", "y"}, {"value", "z/1"}, {"isDefault", false}}}}}}}}}}
           .dump()},
      {"a key that is no option name does not split", "(size: S/ x-large: XL)",
       json{{"choice_count", 1},
            {"segments",
             {{{"type", "choice"},
               {"index", 0},
               {"group", {{"choices", {{{"key", "size"}, {"value", "S/ x-large: XL"}, {"isDefault", false}}}}}}}}}}
           .dump()},
      {"no colon", "(just text)", text_only("(just text)")},
      {"unclosed", "(a: b", text_only("(a: b")},
      {"after a dollar", "$(foo: bar)", text_only("$(foo: bar)")},
      {"input without its kind", "$(input:Name)", text_only("$(input:Name)")},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.name;
}

TEST(TemplateParser, ChoiceGroupsAreNumberedAndTextBetweenThemKept) {
  auto p = genius_template_parse("(size*: small / large: big) and (c: z) é");
  ASSERT_EQ(p.segments.size(), 4u);
  EXPECT_EQ(p.choice_count, 2u);
  EXPECT_EQ(p.segments[0].choices,
            (std::vector<Choice>{{"size", "small", true}, {"large", "big", false}}));
  EXPECT_EQ(p.segments[1].content, " and ");
  EXPECT_EQ(p.segments[2].index, 1u);
  EXPECT_EQ(p.segments[3].content, " é");
}

TEST(CalcFormula, ResultsAndErrorTexts) {
  struct Case {
    std::string formula;
    std::map<std::string, double> vars;
    uint8_t decimals;
    std::string expected;  // the value, or the error text's start
  };
  const Case cases[] = {
      {"2/3", {}, 2, "0.67"},
      {"pi", {}, 0, "3"},
      {"a*b+1", {{"a", 2}, {"b", 2.5}}, 1, "6.0"},
      {"7 % 3 + 2^3", {}, 0, "9"},
      {"max(1, 5, 3) - min(4, -2)", {}, 0, "7"},
      {"signum(-4) + floor(2.7) + ceil(0.2) + round(2.5) + atan2(0, 1)", {}, 0, "5"},
      {"a/b", {{"a", 1}, {"b", 0}}, 2, "Result is infinite (division by zero?)"},
      {"0/0", {}, 2, "Result is not a number (NaN)"},
      {"a+1", {}, 2, "Calculation error: "},
      {"log(2)", {}, 2, "Calculation error: "},
      {"atan2(1)", {}, 2, "Calculation error: "},
      {"2+*3", {}, 2, "Invalid formula: "},
      {"(1+2", {}, 2, "Invalid formula: "},
  };
  for (const auto& c : cases) {
    auto r = calc_formula_evaluate(c.formula, c.vars, c.decimals);
    std::string got = r ? *r : r.error();
    if (c.expected.ends_with(": ")) {
      EXPECT_TRUE(got.starts_with(c.expected) && got.size() > c.expected.size()) << c.formula << " -> " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.formula;
    }
  }
}

TEST(CalcFormula, LengthLimitIsInBytes) {
  std::string at_limit = "1";
  while (at_limit.size() + 2 <= kMaxFormulaBytes) at_limit += "+0";
  at_limit += " ";
  ASSERT_EQ(at_limit.size(), kMaxFormulaBytes);
  EXPECT_EQ(calc_formula_evaluate(at_limit, {}, 0).value(), "1");
  std::string over = at_limit + "0";
  EXPECT_EQ(calc_formula_evaluate(over, {}, 0).error(), "Invalid formula: longer than 1024 characters");
}

}  // namespace
}  // namespace quillon::genius

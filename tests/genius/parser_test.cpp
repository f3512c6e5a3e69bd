// The template grammar (what is an element and what stays text) and the
// formula evaluator's results and error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <muParser.h>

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

// The formula library reached through its C interface answers as through its
// C++ one: the same values and the same error texts, for formulas that
// parse, that do not, and that fail while evaluating.
double ref_signum(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : v; }
double ref_floor(double v) { return std::floor(v); }
double ref_ceil(double v) { return std::ceil(v); }
double ref_round(double v) { return std::round(v); }
double ref_ln(double v) { return std::log(v); }
double ref_atan2(double y, double x) { return std::atan2(y, x); }
double ref_mod(double a, double b) { return std::fmod(a, b); }
double ref_max(const double* v, int n) {
  double m = v[0];
  for (int i = 1; i < n; ++i) m = std::fmax(m, v[i]);
  return m;
}
double ref_min(const double* v, int n) {
  double m = v[0];
  for (int i = 1; i < n; ++i) m = std::fmin(m, v[i]);
  return m;
}
void ref_language(mu::Parser& p) {
  p.ClearConst();
  p.ClearFun();
  p.DefineConst("pi", M_PI);
  p.DefineConst("e", M_E);
  p.DefineFun("sqrt", static_cast<double (*)(double)>(std::sqrt));
  p.DefineFun("exp", static_cast<double (*)(double)>(std::exp));
  p.DefineFun("ln", ref_ln);
  p.DefineFun("abs", static_cast<double (*)(double)>(std::fabs));
  p.DefineFun("sin", static_cast<double (*)(double)>(std::sin));
  p.DefineFun("cos", static_cast<double (*)(double)>(std::cos));
  p.DefineFun("tan", static_cast<double (*)(double)>(std::tan));
  p.DefineFun("asin", static_cast<double (*)(double)>(std::asin));
  p.DefineFun("acos", static_cast<double (*)(double)>(std::acos));
  p.DefineFun("atan", static_cast<double (*)(double)>(std::atan));
  p.DefineFun("sinh", static_cast<double (*)(double)>(std::sinh));
  p.DefineFun("cosh", static_cast<double (*)(double)>(std::cosh));
  p.DefineFun("tanh", static_cast<double (*)(double)>(std::tanh));
  p.DefineFun("asinh", static_cast<double (*)(double)>(std::asinh));
  p.DefineFun("acosh", static_cast<double (*)(double)>(std::acosh));
  p.DefineFun("atanh", static_cast<double (*)(double)>(std::atanh));
  p.DefineFun("floor", ref_floor);
  p.DefineFun("ceil", ref_ceil);
  p.DefineFun("round", ref_round);
  p.DefineFun("signum", ref_signum);
  p.DefineFun("atan2", ref_atan2);
  p.DefineFun("max", ref_max);
  p.DefineFun("min", ref_min);
  p.DefineOprt("%", ref_mod, mu::prMUL_DIV, mu::oaLEFT);
}
double ref_unbound = 0;
double* ref_any_variable(const char*, void*) { return &ref_unbound; }

// What the evaluation answers after its own checks (length, unknown
// functions), through the C++ interface.
std::string reference_evaluate(const std::string& text, const std::map<std::string, double>& variables,
                               uint8_t decimals) {
  try {
    mu::Parser syntax;
    ref_language(syntax);
    syntax.SetVarFactory(ref_any_variable, nullptr);
    syntax.SetExpr(text);
    (void)syntax.Eval();
  } catch (const mu::Parser::exception_type& e) {
    const auto code = e.GetCode();
    const bool calc = code == mu::ecTOO_MANY_PARAMS || code == mu::ecTOO_FEW_PARAMS ||
                      code == mu::ecUNASSIGNABLE_TOKEN || code == mu::ecINVALID_NAME;
    return (calc ? "Calculation error: " : "Invalid formula: ") + e.GetMsg();
  }
  double result = 0;
  try {
    mu::Parser p;
    ref_language(p);
    std::vector<double> values;
    values.reserve(variables.size());
    for (const auto& [name, value] : variables) {
      values.push_back(value);
      p.DefineVar(name, &values.back());
    }
    p.SetExpr(text);
    result = p.Eval();
  } catch (const mu::Parser::exception_type& e) {
    return "Calculation error: " + e.GetMsg();
  }
  if (std::isnan(result)) return "Result is not a number (NaN)";
  if (std::isinf(result)) return "Result is infinite (division by zero?)";
  return fmt::format("{:.{}f}", result, decimals);
}

TEST(CalcFormula, AnswersAsTheLibrarysCppInterface) {
  const std::map<std::string, double> ab = {{"a", 2}, {"b", -0.5}};
  const std::map<std::string, double> bad_name = {{"a", 1}, {"1x", 2}, {"b c", 3}};
  const std::pair<const char*, const std::map<std::string, double>*> cases[] = {
      {"1+2*3", &ab},        {"-a^2", &ab},         {"a % 3 + b", &ab},     {"2^-1", &ab},
      {"max(a, b, 7)", &ab}, {"min(a)", &ab},       {"atan2(a, b)", &ab},   {"sqrt(-1)", &ab},
      {"1/0", &ab},          {"ln(0)", &ab},        {"1e308*10", &ab},      {"pi*e", &ab},
      {"", &ab},             {" ", &ab},            {"1+", &ab},            {"*1", &ab},
      {"(1", &ab},           {"1)", &ab},           {"1,2", &ab},           {"a b", &ab},
      {"sin()", &ab},        {"sin(1,2)", &ab},     {"max()", &ab},         {"atan2(1)", &ab},
      {"atan2(1,2,3)", &ab}, {"c+1", &ab},          {"a=3", &ab},           {"1 % ", &ab},
      {"%1", &ab},           {"3!", &ab},           {"a+1", &bad_name},     {"1x+1", &bad_name},
      {"$", &ab},            {"1..2", &ab},         {"a ? 1 : 2", &ab},     {"1<2", &ab},
  };
  for (const auto& [formula, vars] : cases) {
    auto r = calc_formula_evaluate(formula, *vars, 3);
    EXPECT_EQ(r ? *r : r.error(), reference_evaluate(formula, *vars, 3)) << "formula: " << formula;
  }
}

}  // namespace
}  // namespace quillon::genius

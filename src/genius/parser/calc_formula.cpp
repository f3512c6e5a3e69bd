#include "genius/parser/calc_formula.h"

#include <cctype>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <muParser.h>

namespace quillon::genius {

namespace {

double fn_signum(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : v; }
double fn_floor(double v) { return std::floor(v); }
double fn_ceil(double v) { return std::ceil(v); }
double fn_round(double v) { return std::round(v); }
double fn_ln(double v) { return std::log(v); }
double fn_atan2(double y, double x) { return std::atan2(y, x); }
double fn_mod(double a, double b) { return std::fmod(a, b); }
double fn_max(const double* v, int n) {
  double m = v[0];
  for (int i = 1; i < n; ++i) m = std::fmax(m, v[i]);
  return m;
}
double fn_min(const double* v, int n) {
  double m = v[0];
  for (int i = 1; i < n; ++i) m = std::fmin(m, v[i]);
  return m;
}

const std::set<std::string, std::less<>>& known_functions() {
  static const std::set<std::string, std::less<>> k = {
      "sqrt", "exp",  "ln",    "abs",   "sin",   "cos",   "tan",   "asin",  "acos",   "atan",  "sinh",
      "cosh", "tanh", "asinh", "acosh", "atanh", "floor", "ceil",  "round", "signum", "atan2", "max", "min"};
  return k;
}

// The functions and constants of the formula language, and nothing else.
void define_language(mu::Parser& p) {
  p.ClearConst();
  p.ClearFun();
  p.DefineConst("pi", M_PI);
  p.DefineConst("e", M_E);
  p.DefineFun("sqrt", static_cast<double (*)(double)>(std::sqrt));
  p.DefineFun("exp", static_cast<double (*)(double)>(std::exp));
  p.DefineFun("ln", fn_ln);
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
  p.DefineFun("floor", fn_floor);
  p.DefineFun("ceil", fn_ceil);
  p.DefineFun("round", fn_round);
  p.DefineFun("signum", fn_signum);
  p.DefineFun("atan2", fn_atan2);
  p.DefineFun("max", fn_max);
  p.DefineFun("min", fn_min);
  p.DefineOprt("%", fn_mod, mu::prMUL_DIV, mu::oaLEFT);
}

// Every name the syntax check meets is taken for a variable.
double g_unbound = 0;
double* any_variable(const char*, void*) { return &g_unbound; }

bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The first name called as a function that the language does not have.
std::optional<std::string> unknown_function(std::string_view f) {
  for (size_t i = 0; i < f.size();) {
    bool digit_before = i > 0 && (std::isdigit(static_cast<unsigned char>(f[i - 1])) || f[i - 1] == '.');
    if (!name_start(f[i]) || digit_before) {
      ++i;
      continue;
    }
    size_t e = i;
    while (e < f.size() && name_char(f[e])) ++e;
    size_t k = e;
    while (k < f.size() && (f[k] == ' ' || f[k] == '\t')) ++k;
    std::string name(f.substr(i, e - i));
    if (k < f.size() && f[k] == '(' && !known_functions().count(name)) return name;
    i = e;
  }
  return std::nullopt;
}

bool evaluation_error(mu::EErrorCodes code) {
  return code == mu::ecTOO_MANY_PARAMS || code == mu::ecTOO_FEW_PARAMS || code == mu::ecUNASSIGNABLE_TOKEN ||
         code == mu::ecINVALID_NAME;
}

}  // namespace

core::Result<std::string> calc_formula_evaluate(std::string_view formula, const std::map<std::string, double>& variables,
                                                uint8_t decimals) {
  if (formula.size() > kMaxFormulaBytes)
    return core::err(fmt::format("Invalid formula: longer than {} characters", kMaxFormulaBytes));
  if (auto f = unknown_function(formula)) return core::err("Calculation error: unknown function `" + *f + "`");
  const std::string text(formula);
  // The syntax first, with any name accepted as a variable.
  try {
    mu::Parser syntax;
    define_language(syntax);
    syntax.SetVarFactory(any_variable, nullptr);
    syntax.SetExpr(text);
    (void)syntax.Eval();
  } catch (const mu::Parser::exception_type& e) {
    std::string prefix = evaluation_error(e.GetCode()) ? "Calculation error: " : "Invalid formula: ";
    return core::err(prefix + e.GetMsg());
  }
  double result = 0;
  try {
    mu::Parser p;
    define_language(p);
    std::vector<double> values;
    values.reserve(variables.size());
    for (const auto& [name, value] : variables) {
      values.push_back(value);
      p.DefineVar(name, &values.back());
    }
    p.SetExpr(text);
    result = p.Eval();
  } catch (const mu::Parser::exception_type& e) {
    return core::err("Calculation error: " + e.GetMsg());
  }
  if (std::isnan(result)) return core::err("Result is not a number (NaN)");
  if (std::isinf(result)) return core::err("Result is infinite (division by zero?)");
  return fmt::format("{:.{}f}", result, decimals);
}

}  // namespace quillon::genius

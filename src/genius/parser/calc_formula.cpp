#include "genius/parser/calc_formula.h"

#include <dlfcn.h>

#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <muParserDLL.h>
#include <muParserDef.h>

#include "core/loaded_library.h"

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

// libmuparser, and the OpenMP runtime it is built with, are opened at the
// first formula through the library's C interface: a program that evaluates
// none never loads, relocates or initialises them.
constexpr const char* kMuparserLibrary = "libmuparser.so.2";

struct MuApi {
  decltype(&mupCreate) create = nullptr;
  decltype(&mupRelease) release = nullptr;
  decltype(&mupSetExpr) set_expr = nullptr;
  decltype(&mupSetVarFactory) set_var_factory = nullptr;
  decltype(&mupEval) eval = nullptr;
  decltype(&mupDefineFun1) define_fun1 = nullptr;
  decltype(&mupDefineFun2) define_fun2 = nullptr;
  decltype(&mupDefineMultFun) define_mult_fun = nullptr;
  decltype(&mupDefineOprt) define_oprt = nullptr;
  decltype(&mupDefineConst) define_const = nullptr;
  decltype(&mupDefineVar) define_var = nullptr;
  decltype(&mupClearConst) clear_const = nullptr;
  decltype(&mupClearFun) clear_fun = nullptr;
  decltype(&mupError) error = nullptr;
  decltype(&mupGetErrorMsg) error_msg = nullptr;
  decltype(&mupGetErrorCode) error_code = nullptr;
};

core::Result<MuApi> mu_bind() {
  auto opened = core::library_open(kMuparserLibrary);
  if (!opened) return core::err("the formula library could not be loaded: " + opened.error());
  void* handle = *opened;
  MuApi a;
  std::string error;
  bool ok = core::library_resolve(handle, "mupCreate", a.create, error) &&
            core::library_resolve(handle, "mupRelease", a.release, error) &&
            core::library_resolve(handle, "mupSetExpr", a.set_expr, error) &&
            core::library_resolve(handle, "mupSetVarFactory", a.set_var_factory, error) &&
            core::library_resolve(handle, "mupEval", a.eval, error) &&
            core::library_resolve(handle, "mupDefineFun1", a.define_fun1, error) &&
            core::library_resolve(handle, "mupDefineFun2", a.define_fun2, error) &&
            core::library_resolve(handle, "mupDefineMultFun", a.define_mult_fun, error) &&
            core::library_resolve(handle, "mupDefineOprt", a.define_oprt, error) &&
            core::library_resolve(handle, "mupDefineConst", a.define_const, error) &&
            core::library_resolve(handle, "mupDefineVar", a.define_var, error) &&
            core::library_resolve(handle, "mupClearConst", a.clear_const, error) &&
            core::library_resolve(handle, "mupClearFun", a.clear_fun, error) &&
            core::library_resolve(handle, "mupError", a.error, error) &&
            core::library_resolve(handle, "mupGetErrorMsg", a.error_msg, error) &&
            core::library_resolve(handle, "mupGetErrorCode", a.error_code, error);
  if (!ok) {
    dlclose(handle);
    return core::err("the formula library could not be loaded: " + error);
  }
  return a;  // the library stays loaded for the rest of the process
}

const core::Result<MuApi>& mu_api() {
  static std::once_flag once;
  static std::optional<core::Result<MuApi>> bound;
  std::call_once(once, [] { bound = mu_bind(); });
  return *bound;
}

// The C interface copies an error's message into one buffer of the library
// for all parsers: evaluations take turns.
std::mutex g_evaluation_mu;

// One parser of the C interface, released however the evaluation ends.
class MuParser {
 public:
  explicit MuParser(const MuApi& api) : api_(api), handle_(api.create(muBASETYPE_FLOAT)) {}
  ~MuParser() { api_.release(handle_); }
  MuParser(const MuParser&) = delete;
  MuParser& operator=(const MuParser&) = delete;
  muParserHandle_t get() const { return handle_; }
  // The error of the calls since the last look, as the parser reports it
  // (looking clears it).
  std::optional<std::pair<int, std::string>> failure() const {
    if (!api_.error(handle_)) return std::nullopt;
    const char* msg = api_.error_msg(handle_);
    return std::pair{static_cast<int>(api_.error_code(handle_)), std::string(msg ? msg : "")};
  }

 private:
  const MuApi& api_;
  muParserHandle_t handle_;
};

// The functions and constants of the formula language, and nothing else.
void define_language(const MuApi& mu, muParserHandle_t p) {
  mu.clear_const(p);
  mu.clear_fun(p);
  mu.define_const(p, "pi", M_PI);
  mu.define_const(p, "e", M_E);
  const std::pair<const char*, double (*)(double)> one[] = {
      {"sqrt", static_cast<double (*)(double)>(std::sqrt)},   {"exp", static_cast<double (*)(double)>(std::exp)},
      {"ln", fn_ln},                                           {"abs", static_cast<double (*)(double)>(std::fabs)},
      {"sin", static_cast<double (*)(double)>(std::sin)},     {"cos", static_cast<double (*)(double)>(std::cos)},
      {"tan", static_cast<double (*)(double)>(std::tan)},     {"asin", static_cast<double (*)(double)>(std::asin)},
      {"acos", static_cast<double (*)(double)>(std::acos)},   {"atan", static_cast<double (*)(double)>(std::atan)},
      {"sinh", static_cast<double (*)(double)>(std::sinh)},   {"cosh", static_cast<double (*)(double)>(std::cosh)},
      {"tanh", static_cast<double (*)(double)>(std::tanh)},   {"asinh", static_cast<double (*)(double)>(std::asinh)},
      {"acosh", static_cast<double (*)(double)>(std::acosh)}, {"atanh", static_cast<double (*)(double)>(std::atanh)},
      {"floor", fn_floor},                                     {"ceil", fn_ceil},
      {"round", fn_round},                                     {"signum", fn_signum},
  };
  for (const auto& [name, fn] : one) mu.define_fun1(p, name, fn, true);
  mu.define_fun2(p, "atan2", fn_atan2, true);
  mu.define_mult_fun(p, "max", fn_max, true);
  mu.define_mult_fun(p, "min", fn_min, true);
  mu.define_oprt(p, "%", fn_mod, mu::prMUL_DIV, mu::oaLEFT, true);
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

bool evaluation_error(int code) {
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
  const auto& bound = mu_api();
  if (!bound) return core::err("Calculation error: " + bound.error());
  const MuApi& mu = *bound;
  std::lock_guard turn(g_evaluation_mu);
  // The syntax first, with any name accepted as a variable.
  {
    MuParser syntax(mu);
    define_language(mu, syntax.get());
    mu.set_var_factory(syntax.get(), any_variable, nullptr);
    mu.set_expr(syntax.get(), text.c_str());
    auto e = syntax.failure();
    if (!e) {
      (void)mu.eval(syntax.get());
      e = syntax.failure();
    }
    if (e) {
      std::string prefix = evaluation_error(e->first) ? "Calculation error: " : "Invalid formula: ";
      return core::err(prefix + e->second);
    }
  }
  double result = 0;
  {
    MuParser p(mu);
    define_language(mu, p.get());
    std::vector<double> values;
    values.reserve(variables.size());
    for (const auto& [name, value] : variables) {
      values.push_back(value);
      mu.define_var(p.get(), name.c_str(), &values.back());
      if (auto e = p.failure()) return core::err("Calculation error: " + e->second);
    }
    mu.set_expr(p.get(), text.c_str());
    auto e = p.failure();
    if (!e) {
      result = mu.eval(p.get());
      e = p.failure();
    }
    if (e) return core::err("Calculation error: " + e->second);
  }
  if (std::isnan(result)) return core::err("Result is not a number (NaN)");
  if (std::isinf(result)) return core::err("Result is infinite (division by zero?)");
  return fmt::format("{:.{}f}", result, decimals);
}

}  // namespace quillon::genius

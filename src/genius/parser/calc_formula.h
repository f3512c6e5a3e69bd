// Evaluation of a genius calculation: the formula with its variables, the
// result written with a fixed number of decimals.
//
// The formula language: numbers with an optional fraction and exponent, the
// operators + - * / % ^ with unary minus and plus, parentheses, the constants
// pi and e, the functions sqrt exp ln abs sin cos tan asin acos atan sinh
// cosh tanh asinh acosh atanh floor ceil round signum (one argument), atan2
// (two), max and min (one or more), and the given variables. Errors:
//   "Invalid formula: longer than 1024 characters" (more than 1024 bytes);
//   "Invalid formula: <evaluator's message>"        (it does not parse);
//   "Calculation error: <evaluator's message>"      (an unknown variable or
//       function, a wrong number of arguments);
//   "Result is not a number (NaN)", "Result is infinite (division by zero?)".
// Pure; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::genius {

inline constexpr size_t kMaxFormulaBytes = 1024;

core::Result<std::string> calc_formula_evaluate(std::string_view formula, const std::map<std::string, double>& variables,
                                                uint8_t decimals);

}  // namespace quillon::genius

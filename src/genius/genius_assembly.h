// Assembling a genius snippet's text from the builder's answers.
//
// `selections` holds one element per answerable segment (choice, input and
// calculation, in template order; text segments take none):
//   choice       the index of the picked option (a non-negative integer);
//   input        the typed text, or a number;
//   calculation  an object mapping the segment's variables to numbers.
// A missing or ill-typed element contributes nothing; a calculation that
// fails contributes "ERROR"; elements beyond the last segment are ignored.
// Pure; any thread.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "genius/parser/template_parser.h"

namespace quillon::genius {

inline constexpr char kCalculationFailed[] = "ERROR";

std::string genius_assemble(const ParsedTemplate& parsed, const std::vector<nlohmann::json>& selections);

// A number in the shortest decimal form that reads back as the same value,
// never with an exponent: 3 -> "3", 2.5 -> "2.5", 1e21 -> "1000000000000000000000".
std::string number_plain_text(double v);

}  // namespace quillon::genius

#include "genius/genius_assembly.h"

#include <charconv>
#include <cmath>
#include <map>

#include "genius/parser/calc_formula.h"

namespace quillon::genius {

std::string number_plain_text(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-inf" : "inf");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  // d.ddddde[+-]x: the digits and the exponent.
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  size_t epos = sci.find('e');
  int exp = std::stoi(sci.substr(epos + 1));
  std::string digits;
  for (size_t i = 0; i < epos; ++i)
    if (sci[i] != '.') digits += sci[i];
  int point = exp + 1;  // digits before the decimal point
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, point) + "." + digits.substr(point);
  }
  if (neg && out != "0") out = "-" + out;
  return out;
}

std::string genius_assemble(const ParsedTemplate& parsed, const std::vector<nlohmann::json>& selections) {
  using Type = TemplateSegment::Type;
  std::string out;
  size_t k = 0;
  for (const auto& seg : parsed.segments) {
    if (seg.type == Type::Text) {
      out += seg.content;
      continue;
    }
    const nlohmann::json* answer = k < selections.size() ? &selections[k] : nullptr;
    ++k;
    if (!answer) continue;
    switch (seg.type) {
      case Type::Choice:
        if (answer->is_number_integer() && !answer->is_number_float()) {
          bool negative = answer->is_number_integer() && !answer->is_number_unsigned() && answer->get<int64_t>() < 0;
          if (negative) break;
          uint64_t n = answer->get<uint64_t>();
          if (n < seg.choices.size()) out += seg.choices[n].value;
        }
        break;
      case Type::Input:
        if (answer->is_string()) out += answer->get<std::string>();
        else if (answer->is_number()) out += number_plain_text(answer->get<double>());
        break;
      case Type::Calculate: {
        if (!answer->is_object()) break;
        std::map<std::string, double> vars;
        for (const auto& name : seg.variables) {
          auto it = answer->find(name);
          if (it != answer->end() && it->is_number()) vars[name] = it->get<double>();
        }
        auto value = calc_formula_evaluate(seg.formula, vars, seg.decimals);
        out += value ? *value : std::string(kCalculationFailed);
        break;
      }
      case Type::Text:
        break;
    }
  }
  return out;
}

}  // namespace quillon::genius

// The genius template grammar: plain text with three kinds of fill-in
// elements, turned into an ordered list of segments that the builder page
// shows as a form and the expansion turns back into text.
//
//   input        "$(input:" LABEL ":" KIND [":" EXTRA] ")"
//                LABEL: one or more characters other than ":" (it may hold
//                ")" or a line break); KIND: other than ":" and ")"; EXTRA
//                (the "regex" pattern): other than ")".
//   calculation  "$(calc:" LABEL ":" VARIABLES ":" FORMULA [":" DECIMALS] ")"
//                the first three other than ":"; FORMULA reaches the last ")"
//                before the next ":" unless a DECIMALS part (ASCII digits)
//                closes it; VARIABLES is a comma list (pieces trimmed, empty
//                ones dropped); DECIMALS that do not fit 0..255 read as 2, as
//                does an absent part.
//   choice       "(" options ")" at top level, not right after "$", with a
//                ":" at depth 1; options are split at a "/" (outside inner
//                parentheses) that an option name follows ([A-Za-z0-9_]+,
//                optional "*" for the default, then ":"); each option is
//                KEY ":" VALUE, both trimmed; an option without ":" or with
//                an empty key is dropped, a group without options is text.
// Whatever is not an element stays literal text; the parser never fails.
// Positions are byte offsets into the UTF-8 text. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillon::genius {

struct Choice {
  std::string key;
  std::string value;
  bool is_default = false;
  bool operator==(const Choice&) const = default;
};

struct TemplateSegment {
  enum class Type : uint8_t { Text, Input, Calculate, Choice };
  Type type = Type::Text;
  std::string content;  // Text
  std::string label;    // Input, Calculate
  std::string validation;              // Input: the kind word
  std::optional<std::string> regex;    // Input: the third part
  std::vector<std::string> variables;  // Calculate
  std::string formula;                 // Calculate
  uint8_t decimals = 2;                // Calculate
  std::vector<Choice> choices;         // Choice
  size_t index = 0;                    // Choice: 0, 1, 2 ... in template order
  bool operator==(const TemplateSegment&) const = default;
};

struct ParsedTemplate {
  std::vector<TemplateSegment> segments;
  size_t choice_count = 0;
};

inline constexpr uint8_t kDefaultDecimals = 2;

ParsedTemplate genius_template_parse(std::string_view text);

// {"segments": [...], "choice_count": n}; a segment is {"type", fields...}
// in the order: text {content}; input {label, validation, regex};
// calculate {label, variables, formula, decimals}; choice {group: {choices:
// [{key, value, isDefault}]}, index}.
nlohmann::ordered_json parsed_template_to_value(const ParsedTemplate& p);

}  // namespace quillon::genius

#include "settings/commands/madness_bindings.h"

#include <algorithm>
#include <set>

namespace quillon::settings {

namespace {

std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The prefix of a binding value, and the rest after it.
struct Prefixed {
  bool has_prefix = false;
  bool shift = false;
  std::string_view rest;
};

Prefixed split_prefix(std::string_view trimmed) {
  for (auto [prefix, shift] : {std::pair{"base:", false}, std::pair{"shift:", true}, std::pair{"space:", true}})
    if (starts(trimmed, prefix)) return {true, shift, trimmed.substr(std::string_view(prefix).size())};
  return {false, false, trimmed};
}

}  // namespace

std::optional<char> madness_binding_char(std::string_view text) {
  if (text.size() != 1) return std::nullopt;
  char c = text[0];
  if (c == '0' || ascii_letter(c)) return c;
  if (c >= 0x21 && c <= 0x7e && !(c >= '0' && c <= '9')) return c;  // ASCII punctuation
  return std::nullopt;
}

std::string_view madness_binding_trim(std::string_view text) { return trim(text); }

MadnessBindingParse madness_binding_parse(std::string_view text, bool default_shift_layer) {
  Prefixed p = split_prefix(trim(text));
  MadnessBindingParse out{p.has_prefix ? p.shift : default_shift_layer, madness_binding_char(p.rest)};
  if (p.has_prefix && p.shift && out.key && !ascii_letter(*out.key)) out.key.reset();
  return out;
}

core::Status madness_binding_validate(std::string_view name, const std::optional<std::string>& value) {
  if (!value) return {};
  std::string_view t = trim(*value);
  if (t.empty()) return {};
  Prefixed pre = split_prefix(t);
  auto key = madness_binding_char(pre.rest);
  if (!key)
    return core::err("Invalid binding for '" + std::string(name) + "': '" + *value +
                     "' (must be empty, or a single a-z, A-Z, '0', or a punctuation char, optionally prefixed with "
                     "'base:' / 'shift:')");
  if (pre.shift && !ascii_letter(*key))
    return core::err("Invalid Shift-layer binding for '" + std::string(name) + "': '" + *value +
                     "' (the Shift layer accepts letters a-z only)");
  return {};
}

core::Status madness_bindings_check(const std::vector<MadnessActionInfo>& actions,
                                    const std::map<std::string, std::string>& primary,
                                    const std::map<std::string, std::string>& secondary) {
  auto entry = [](const std::map<std::string, std::string>& m, const std::string& k) -> std::optional<std::string> {
    auto it = m.find(k);
    if (it == m.end()) return std::nullopt;
    return it->second;
  };
  for (const auto& a : actions) {
    if (auto s = madness_binding_validate(a.name, entry(primary, a.name)); !s) return s;
    if (auto s = madness_binding_validate(a.name, entry(secondary, a.name)); !s) return s;
  }

  // Layer (0 base, 1 shift) and key to the names bound there.
  std::map<std::pair<int, char>, std::set<std::string>> bound;
  for (const auto& a : actions) {
    auto effective = [&](const std::optional<std::string>& v, bool with_default) -> std::optional<std::pair<int, char>> {
      std::string_view t = v ? trim(*v) : std::string_view();
      if (t.empty()) {
        if (!with_default || !a.default_key) return std::nullopt;
        auto k = madness_binding_char(*a.default_key);
        if (!k) return std::nullopt;
        return std::make_pair(a.shift_layer ? 1 : 0, *k);
      }
      MadnessBindingParse p = madness_binding_parse(t, a.shift_layer);
      if (!p.key) return std::nullopt;
      return std::make_pair(p.shift_layer ? 1 : 0, *p.key);
    };
    if (auto k = effective(entry(primary, a.name), true)) bound[*k].insert(a.name);
    if (auto k = effective(entry(secondary, a.name), false)) bound[*k].insert(a.name);
  }
  for (int layer : {0, 1})
    for (const auto& [key, names] : bound) {
      if (key.first != layer || names.size() < 2) continue;
      std::string joined;
      for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
      return core::err("Madness binding conflict on '" + std::string(1, key.second) + "' in " +
                       (layer == 0 ? "base" : "shift") + " layer: " + joined);
    }

  if (auto d = primary.find("delimiters"); d != primary.end() && !trim(d->second).empty()) {
    auto k = madness_binding_char(trim(d->second));
    if (!k) return core::err("Invalid 'delimiters' binding: '" + d->second +
                             "' (must be a single a-z, A-Z, '0', or a punctuation char)");
    if (*k == 'w') return core::err("The 'delimiters' key 'w' collides with the word text-object key 'w'");
  }
  return {};
}

}  // namespace quillon::settings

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

struct Parsed {
  bool shift;
  bool has_prefix;
  std::optional<char> key;
};

Parsed parse(std::string_view trimmed) {
  Parsed p{starts(trimmed, "shift:") || starts(trimmed, "space:"), false, std::nullopt};
  std::string_view rest = trimmed;
  for (auto prefix : {"space:", "base:", "shift:"})
    if (starts(rest, prefix)) {
      rest.remove_prefix(std::string_view(prefix).size());
      p.has_prefix = true;
      break;
    }
  p.key = madness_binding_char(rest);
  return p;
}

}  // namespace

std::optional<char> madness_binding_char(std::string_view text) {
  if (text.size() != 1) return std::nullopt;
  char c = text[0];
  if (c == '0' || ascii_letter(c)) return c;
  if (c >= 0x21 && c <= 0x7e && !(c >= '0' && c <= '9')) return c;  // ASCII punctuation
  return std::nullopt;
}

core::Status madness_binding_validate(std::string_view name, const std::optional<std::string>& value) {
  if (!value) return {};
  std::string_view t = trim(*value);
  if (t.empty()) return {};
  Parsed p = parse(t);
  if (!p.key)
    return core::err("Invalid binding for '" + std::string(name) + "': '" + *value +
                     "' (must be empty, or a single a-z, A-Z, '0', or a punctuation char, optionally prefixed with "
                     "'base:' / 'shift:')");
  if (p.shift && !ascii_letter(*p.key))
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
      Parsed p = parse(t);
      if (!p.key) return std::nullopt;
      int layer = p.has_prefix ? (p.shift ? 1 : 0) : (a.shift_layer ? 1 : 0);
      return std::make_pair(layer, *p.key);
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

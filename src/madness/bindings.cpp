#include "madness/bindings.h"

namespace quillon::madness {

namespace {

using K = MadnessAction::Kind;
using M = MadnessMotion::Kind;
using V = MadnessVerb;
constexpr auto Base = BindingLayer::Base;
constexpr auto Shift = BindingLayer::Shift;
constexpr auto Fwd = Direction::Forward;
constexpr auto Back = Direction::Backward;

constexpr MadnessAction motion(M m, Direction d = Fwd) { return {K::Motion, {m, 0, d, 0}, V::Remove, Fwd, {}}; }
constexpr MadnessAction verb(V v) { return {K::Verb, {}, v, Fwd, {}}; }
constexpr MadnessAction with_dir(K k, Direction d) { return {k, {}, V::Remove, d, {}}; }
constexpr MadnessAction plain(K k) { return {k, {}, V::Remove, Fwd, {}}; }

std::array<BindingRow, 39> make_table() {
  std::array<BindingRow, 39> rows{{
      {"left", 's', Base, motion(M::Left)},
      {"down", 'd', Base, motion(M::Down)},
      {"up", 'e', Base, motion(M::Up)},
      {"right", 'f', Base, motion(M::Right)},
      {"line_end", 'g', Base, motion(M::LineEnd)},
      {"line_start", 'a', Base, motion(M::LineStart)},
      {"repeat_query", 'n', Base, motion(M::RepeatLastQuery, Fwd)},
      {"repeat_last", '.', Base, plain(K::RepeatLast)},
      {"line_char", 'l', Base, with_dir(K::LineCharInput, Fwd)},
      {"query", 'q', Base, with_dir(K::QueryInput, Fwd)},
      {"verb_remove", 'r', Base, verb(V::Remove)},
      {"verb_copy", 'c', Base, verb(V::Copy)},
      {"verb_cut", 'x', Base, verb(V::Cut)},
      {"verb_paste", 'v', Base, verb(V::Paste)},
      {"verb_insert", 'i', Base, verb(V::Insert)},
      {"verb_undo", 'z', Base, verb(V::Undo)},
      {"verb_open_below", 'o', Base, verb(V::OpenBelow)},
      {"verb_highlight", 'h', Base, verb(V::Highlight)},
      {"parser", 'p', Base, plain(K::Parser)},
      {"indent_line", 't', Base, with_dir(K::Indent, Fwd)},
      {"tab", std::nullopt, Base, with_dir(K::Tab, Fwd)},
      {"rewind", std::nullopt, Base, plain(K::Rewind)},
      {"handoff_power_user", std::nullopt, Base, plain(K::HandoffPowerUser)},
      {"handoff_highlight", std::nullopt, Base, plain(K::HandoffHighlight)},
      {"space_word_forward", 'f', Shift, motion(M::WordForward)},
      {"space_word_backward", 's', Shift, motion(M::WordBackward)},
      {"space_doc_start", 'e', Shift, motion(M::DocStart)},
      {"space_doc_end", 'd', Shift, motion(M::DocEnd)},
      {"space_goto_line", 'a', Shift, plain(K::GotoLine)},
      {"space_goto_line_alt", 'g', Shift, plain(K::GotoLine)},
      {"query_between", 'q', Shift, plain(K::QueryBetween)},
      {"line_char_back", 'l', Shift, with_dir(K::LineCharInput, Back)},
      {"unindent_line", 't', Shift, with_dir(K::Indent, Back)},
      {"tab_back", std::nullopt, Shift, with_dir(K::Tab, Back)},
      {"space_query_back", std::nullopt, Shift, with_dir(K::QueryInput, Back)},
      {"space_repeat_query_back", 'n', Shift, motion(M::RepeatLastQuery, Back)},
      {"space_verb_redo", 'z', Shift, verb(V::Redo)},
      {"space_verb_open_above", 'o', Shift, verb(V::OpenAbove)},
      {"space_verb_change", 'c', Shift, verb(V::Change)},
  }};
  for (auto& r : rows) r.action.name = r.name;
  return rows;
}

// The legend rows, in their order: action name and label.
constexpr std::pair<std::string_view, std::string_view> kLegendRows[] = {
    {"line_start", "line start"},
    {"left", "\u2190"},
    {"down", "\u2193"},
    {"up", "\u2191"},
    {"right", "\u2192"},
    {"line_end", "line end"},
    {"query", "find"},
    {"query_between", "find between"},
    {"repeat_query", "repeat find"},
    {"line_char", "to char"},
    {"repeat_last", "repeat"},
    {"rewind", "rewind"},
    {"verb_remove", "remove"},
    {"verb_copy", "copy"},
    {"verb_cut", "cut"},
    {"verb_paste", "paste"},
    {"verb_insert", "insert"},
    {"verb_undo", "undo"},
    {"verb_open_below", "open below"},
    {"space_word_forward", "word \u2192"},
    {"space_word_backward", "word \u2190"},
    {"space_doc_start", "doc top"},
    {"space_doc_end", "doc end"},
    {"space_query_back", "find back"},
    {"space_repeat_query_back", "repeat find \u2190"},
    {"space_verb_change", "change"},
    {"space_verb_redo", "redo"},
    {"space_verb_open_above", "open above"},
};

const std::string* find_override(const BindingOverrides& m, std::string_view name) {
  auto it = m.find(std::string(name));
  return it == m.end() ? nullptr : &it->second;
}

Binding parsed(std::string_view text, BindingLayer row_layer) {
  auto p = settings::madness_binding_parse(text, row_layer == Shift);
  return {p.shift_layer ? Shift : Base, p.key};
}

void insert(MadnessBindings& b, const Binding& binding, const MadnessAction& action) {
  if (!binding.key) return;
  auto& map = binding.layer == Shift ? b.shift : b.base;
  map.try_emplace(*binding.key, action);  // the first binding of a key wins
}

}  // namespace

const std::array<BindingRow, 39>& madness_default_bindings() {
  static const std::array<BindingRow, 39> table = make_table();
  return table;
}

const BindingRow* madness_binding_row(std::string_view action_name) {
  for (const auto& r : madness_default_bindings())
    if (r.name == action_name) return &r;
  return nullptr;
}

std::vector<settings::MadnessActionInfo> madness_actions() {
  std::vector<settings::MadnessActionInfo> out;
  for (const auto& r : madness_default_bindings()) {
    settings::MadnessActionInfo info{std::string(r.name), r.layer == Shift, std::nullopt};
    if (r.default_key) info.default_key = std::string(1, *r.default_key);
    out.push_back(std::move(info));
  }
  return out;
}

Binding madness_binding_override(const BindingOverrides& primary, std::string_view action_name) {
  const BindingRow* row = madness_binding_row(action_name);
  if (!row) return {Base, std::nullopt};
  Binding fallback{row->layer, row->default_key};
  const std::string* o = find_override(primary, action_name);
  if (!o) return fallback;
  if (settings::madness_binding_trim(*o).empty()) return {row->layer, std::nullopt};
  Binding b = parsed(*o, row->layer);
  return b.key ? b : fallback;
}

Binding madness_binding_override_secondary(const BindingOverrides& secondary, std::string_view action_name) {
  const BindingRow* row = madness_binding_row(action_name);
  if (!row) return {Base, std::nullopt};
  const std::string* o = find_override(secondary, action_name);
  if (!o || settings::madness_binding_trim(*o).empty()) return {row->layer, std::nullopt};
  return parsed(*o, row->layer);
}

MadnessBindings madness_bindings_build(const BindingOverrides& primary, const BindingOverrides& secondary) {
  MadnessBindings b;
  for (const auto& r : madness_default_bindings()) insert(b, madness_binding_override(primary, r.name), r.action);
  for (const auto& r : madness_default_bindings())
    insert(b, madness_binding_override_secondary(secondary, r.name), r.action);
  if (const std::string* d = find_override(primary, "delimiters"))
    if (auto k = settings::madness_binding_char(settings::madness_binding_trim(*d))) b.delimiters = *k;
  return b;
}

std::optional<MadnessAction> madness_binding_lookup(const MadnessBindings& b, char32_t ch, bool shift_layer) {
  if (ch >= 0x80) return std::nullopt;  // binding keys are ASCII
  const auto& map = shift_layer ? b.shift : b.base;
  auto it = map.find(static_cast<char>(ch));
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::optional<char> madness_key_for_action(const MadnessBindings& b, std::string_view action_name) {
  for (const auto* map : {&b.base, &b.shift})
    for (const auto& [key, action] : *map)
      if (action.name == action_name) return key;
  return std::nullopt;
}

std::optional<char> madness_insert_key(const MadnessBindings& b) {
  for (const auto& [key, action] : b.base)
    if (action.kind == K::Verb && action.verb == V::Insert) return key;
  return std::nullopt;
}

Legend madness_legend(const BindingOverrides& primary) {
  Legend legend;
  for (const auto& [name, label] : kLegendRows) {
    Binding b = madness_binding_override(primary, name);
    if (!b.key) continue;
    (b.layer == Shift ? legend.shift : legend.base).push_back({*b.key, label});
  }
  return legend;
}

}  // namespace quillon::madness

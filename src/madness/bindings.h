// Which key runs which modal-editing action: the 39-row default table, the
// user's overrides (`madnessKeyBindings`, primary, and
// `madnessKeyBindingsSecondary`, which has no defaults), the two layers
// (base, and the Shift layer for letters typed with Shift), and the
// "delimiters" key of the container text objects. Built from a settings
// snapshot at each use; pure; any thread.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "madness/commands.h"
#include "settings/commands/madness_bindings.h"

namespace quillon::madness {

enum class BindingLayer : uint8_t { Base, Shift };

struct MadnessAction {
  enum class Kind : uint8_t {
    Motion,           // motion (Left .. DocEnd, RepeatLastQuery with its dir)
    Verb,             // verb
    LineCharInput,    // dir
    QueryInput,       // dir
    QueryBetween,
    Indent,           // dir
    Tab,              // dir
    Parser,
    RepeatLast,
    Rewind,
    GotoLine,
    HandoffPowerUser,
    HandoffHighlight,
  };
  Kind kind = Kind::Motion;
  MadnessMotion motion;
  MadnessVerb verb = MadnessVerb::Remove;
  Direction dir = Direction::Forward;
  std::string_view name;  // the row's action name
};

struct BindingRow {
  std::string_view name;
  std::optional<char> default_key;
  BindingLayer layer;
  MadnessAction action;
};

// The default table, in its order (the first binding of a key wins).
const std::array<BindingRow, 39>& madness_default_bindings();
const BindingRow* madness_binding_row(std::string_view action_name);

// The table as the settings update's binding checks take it.
std::vector<settings::MadnessActionInfo> madness_actions();

struct Binding {
  BindingLayer layer = BindingLayer::Base;
  std::optional<char> key;
  bool operator==(const Binding&) const = default;
};

using BindingOverrides = std::map<std::string, std::string>;

// The primary binding of an action: no override gives the default; an
// override that is empty after trimming unbinds it; one that parses gives its
// layer and key; an invalid one gives the default. Unknown action: base, none.
Binding madness_binding_override(const BindingOverrides& primary, std::string_view action_name);
// The secondary binding: none when absent, empty or invalid.
Binding madness_binding_override_secondary(const BindingOverrides& secondary, std::string_view action_name);

struct MadnessBindings {
  std::map<char, MadnessAction> base;
  std::map<char, MadnessAction> shift;
  char delimiters = 'b';
};

MadnessBindings madness_bindings_build(const BindingOverrides& primary, const BindingOverrides& secondary);
// Looks the character up in the Shift-layer map when shift_layer, else base.
std::optional<MadnessAction> madness_binding_lookup(const MadnessBindings& b, char32_t ch, bool shift_layer);
// The key bound to the action in the base map, else in the Shift map.
std::optional<char> madness_key_for_action(const MadnessBindings& b, std::string_view action_name);
// The base-layer key of the Insert verb (it leaves the mode).
std::optional<char> madness_insert_key(const MadnessBindings& b);

// One legend entry of "madness-state".
struct LegendEntry {
  char key;
  std::string_view label;
};
struct Legend {
  std::vector<LegendEntry> base;
  std::vector<LegendEntry> shift;
};
// The bound keys of the 28 legend rows, by their primary binding's layer.
Legend madness_legend(const BindingOverrides& primary);

}  // namespace quillon::madness

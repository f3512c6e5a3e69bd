#include <gtest/gtest.h>

#include "madness/bindings.h"
#include "madness/texts.h"

namespace quillon::madness {
namespace {

using L = BindingLayer;

TEST(Bindings, DefaultTableBindsItsKeysInBothLayers) {
  auto b = madness_bindings_build({}, {});
  EXPECT_EQ(b.base.size(), 20u);
  EXPECT_EQ(b.shift.size(), 13u);
  EXPECT_EQ(b.base.at('s').name, "left");
  EXPECT_EQ(b.shift.at('s').name, "space_word_backward");
  EXPECT_EQ(b.delimiters, 'b');
  EXPECT_EQ(madness_insert_key(b), 'i');
  EXPECT_EQ(madness_binding_lookup(b, 'q', true)->kind, MadnessAction::Kind::QueryBetween);
  EXPECT_FALSE(madness_binding_lookup(b, U'\u00e9', false));
}

struct OverrideCase {
  const char* value;
  Binding primary;    // for verb_copy (default c, base)
  Binding secondary;  // the same value as a secondary binding
};

TEST(Bindings, OverrideForms) {
  const OverrideCase cases[] = {
      {"k", {L::Base, 'k'}, {L::Base, 'k'}},
      {"  K ", {L::Base, 'K'}, {L::Base, 'K'}},
      {"base:0", {L::Base, '0'}, {L::Base, '0'}},
      {"base:1", {L::Base, 'c'}, {L::Base, std::nullopt}},   // invalid: the default stays
      {"shift:y", {L::Shift, 'y'}, {L::Shift, 'y'}},
      {"space:y", {L::Shift, 'y'}, {L::Shift, 'y'}},
      {"space:1", {L::Base, 'c'}, {L::Shift, std::nullopt}},  // the Shift layer takes letters only
      {"shift:;", {L::Base, 'c'}, {L::Shift, std::nullopt}},
      {"ab", {L::Base, 'c'}, {L::Base, std::nullopt}},
      {"", {L::Base, std::nullopt}, {L::Base, std::nullopt}},  // empty unbinds the primary
      {"  ", {L::Base, std::nullopt}, {L::Base, std::nullopt}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(madness_binding_override({{"verb_copy", c.value}}, "verb_copy"), c.primary) << c.value;
    EXPECT_EQ(madness_binding_override_secondary({{"verb_copy", c.value}}, "verb_copy"), c.secondary) << c.value;
  }
  EXPECT_EQ(madness_binding_override({}, "verb_copy"), (Binding{L::Base, 'c'}));
  EXPECT_EQ(madness_binding_override_secondary({}, "verb_copy"), (Binding{L::Base, std::nullopt}));
  EXPECT_EQ(madness_binding_override({}, "space_doc_end"), (Binding{L::Shift, 'd'}));
  EXPECT_EQ(madness_binding_override({}, "tab"), (Binding{L::Base, std::nullopt}));
  EXPECT_EQ(madness_binding_override({}, "no_such_action"), (Binding{L::Base, std::nullopt}));
}

TEST(Bindings, FirstBindingOfAKeyWins) {
  // verb_copy on "s": row 1 (left) keeps "s"; copy has no working key.
  auto b = madness_bindings_build({{"verb_copy", "s"}}, {});
  EXPECT_EQ(b.base.at('s').name, "left");
  EXPECT_FALSE(madness_key_for_action(b, "verb_copy"));
  EXPECT_FALSE(b.base.count('c'));
  // A primary beats a secondary on the same key; a free secondary key works.
  b = madness_bindings_build({}, {{"verb_cut", "d"}, {"verb_paste", "y"}, {"tab", "shift:u"}});
  EXPECT_EQ(b.base.at('d').name, "down");
  EXPECT_EQ(b.base.at('y').name, "verb_paste");
  EXPECT_EQ(b.base.at('v').name, "verb_paste");
  EXPECT_EQ(b.shift.at('u').name, "tab");
  // Unbinding frees the key for a later row's secondary.
  b = madness_bindings_build({{"left", ""}}, {{"verb_undo", "s"}});
  EXPECT_EQ(b.base.at('s').name, "verb_undo");
}

TEST(Bindings, DelimitersKey) {
  EXPECT_EQ(madness_bindings_build({{"delimiters", " k "}}, {}).delimiters, 'k');
  EXPECT_EQ(madness_bindings_build({{"delimiters", "12"}}, {}).delimiters, 'b');
  EXPECT_EQ(madness_bindings_build({}, {{"delimiters", "k"}}).delimiters, 'b');  // primary map only
}

TEST(Bindings, LegendShowsPrimaryBindingsOnly) {
  Legend d = madness_legend({});
  ASSERT_EQ(d.base.size(), 17u);
  ASSERT_EQ(d.shift.size(), 9u);  // find back has no default key
  EXPECT_EQ(d.base.front().key, 'a');
  EXPECT_EQ(d.base.front().label, "line start");
  EXPECT_EQ(d.base[1].label, "\u2190");
  EXPECT_EQ(d.shift.front().label, "find between");  // legend order, not table order
  EXPECT_EQ(d.shift[1].label, "word \u2192");
  EXPECT_EQ(d.shift.back().label, "open above");

  Legend l = madness_legend({{"left", ""}, {"space_query_back", "shift:b"}, {"verb_cut", "shift:k"}});
  for (const auto& e : l.base) EXPECT_NE(e.label, "\u2190");
  EXPECT_EQ(l.base.size(), 15u);  // left unbound, cut moved to the Shift layer
  ASSERT_EQ(l.shift.size(), 11u);
  EXPECT_EQ(l.shift[1].key, 'k');
  EXPECT_EQ(l.shift[1].label, "cut");
  EXPECT_EQ(l.shift[6].key, 'b');
  EXPECT_EQ(l.shift[6].label, "find back");
  // A secondary binding never shows.
  EXPECT_EQ(madness_legend({}).base.size(), 17u);
}

TEST(Bindings, ActionTableForTheSettingsChecks) {
  auto actions = madness_actions();
  ASSERT_EQ(actions.size(), 39u);
  EXPECT_EQ(actions[0].name, "left");
  EXPECT_EQ(actions[0].default_key, "s");
  EXPECT_FALSE(actions[0].shift_layer);
  EXPECT_EQ(actions[20].name, "tab");
  EXPECT_FALSE(actions[20].default_key);
  EXPECT_TRUE(actions[38].shift_layer);
  // The defaults pass the checks; a conflict between two actions does not.
  EXPECT_TRUE(settings::madness_bindings_check(actions, {}, {}));
  auto conflict = settings::madness_bindings_check(actions, {{"verb_copy", "s"}}, {});
  ASSERT_FALSE(conflict);
  EXPECT_NE(conflict.error().find("left"), std::string::npos);
}

}  // namespace
}  // namespace quillon::madness

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "settings/settings.h"

using namespace quillon::settings;

namespace {

template <class Kind>
std::string kind_name();
#define KIND_NAME(K) \
  template <>        \
  std::string kind_name<kinds::K>() { return #K; }
KIND_NAME(Bool)
KIND_NAME(Str)
KIND_NAME(OptNull)
KIND_NAME(OptOmit)
KIND_NAME(U16)
KIND_NAME(U32)
KIND_NAME(U64)
KIND_NAME(Usize)
KIND_NAME(I32)
KIND_NAME(F32)
KIND_NAME(F64)
KIND_NAME(StrList)
KIND_NAME(StrMap)
KIND_NAME(JsonList)
KIND_NAME(Policy)
KIND_NAME(IgnoredWindows)
KIND_NAME(WindowRules)
KIND_NAME(TextCommands)
KIND_NAME(KeyboardLayers)
KIND_NAME(AltProfiles)
KIND_NAME(Chords)
#undef KIND_NAME

int true_flag(kinds::Bool, bool b) { return b ? 1 : 0; }
template <class Kind, class T>
int true_flag(Kind, const T&) {
  return 0;
}

}  // namespace

TEST(SettingsTable, KindsAndCounts) {
  std::map<std::string, int> count;
  int bools_true = 0;
  const Settings d = settings_default();
#define COUNT_KIND(name, Kind, ...) \
  ++count[kind_name<kinds::Kind>()];  \
  bools_true += true_flag(kinds::Kind{}, d.name);
  QUILLON_SETTINGS_FIELDS(COUNT_KIND)
#undef COUNT_KIND
  const std::map<std::string, int> expected = {
      {"Bool", 170},   {"Str", 56},       {"OptNull", 32},     {"OptOmit", 14},        {"U16", 3},
      {"U32", 29},     {"U64", 12},       {"Usize", 2},        {"I32", 1},             {"F32", 1},
      {"F64", 2},      {"StrList", 4},    {"StrMap", 6},       {"JsonList", 1},        {"Policy", 1},
      {"IgnoredWindows", 1}, {"WindowRules", 1}, {"TextCommands", 1}, {"KeyboardLayers", 1},
      {"AltProfiles", 1},    {"Chords", 1},
  };
  EXPECT_EQ(count, expected);
  // 61 flags default to true; `duroZivevoAutoparse` is false in the default
  // record and true only for a missing key.
  EXPECT_EQ(bools_true, 61);
}

TEST(SettingsTable, OrderDefaultsAndIdent) {
  EXPECT_EQ(kSettingsKeys.front(), "triggerDelay");
  EXPECT_EQ(kSettingsKeys.back(), "brutaloidInvertEnabled");
  EXPECT_EQ(settings_field_ident("triggerDelay"), std::optional<size_t>(0));
  EXPECT_EQ(settings_field_ident("imagePasterShortcut"), std::optional<size_t>(21));
  EXPECT_EQ(settings_field_ident("communicationAssessorPresets"), std::optional<size_t>(127));
  EXPECT_EQ(settings_field_ident("mediaStoragePath"), std::optional<size_t>(291));
  EXPECT_EQ(settings_field_ident("chords"), std::optional<size_t>(300));
  EXPECT_FALSE(settings_field_ident("TriggerDelay").has_value());
  EXPECT_FALSE(settings_field_ident("").has_value());

  const Settings d = settings_default();
  EXPECT_EQ(d.triggerDelay, 100u);
  EXPECT_EQ(d.maxSuggestions, 5u);
  EXPECT_EQ(d.uiLanguage, "auto");
  EXPECT_EQ(d.createSnippetShortcut, "Alt+Shift+S");
  EXPECT_EQ(d.duroZivevoShortcut, "Ctrl+F5");
  EXPECT_EQ(d.elementHintsAlphabet, "ASDFGHJKLQWRTYUIOP");
  EXPECT_EQ(d.workspaceSnapGap, 8);
  EXPECT_EQ(d.workspaceBrowserTabsPort, 9247);
  EXPECT_EQ(d.localBridgePort, 8765);
  EXPECT_EQ(d.absoluteFocusPort, 9249);
  EXPECT_EQ(d.wordsAloudRate, 2.0f);
  EXPECT_EQ(d.tetherMaxFileMb, 2048u);
  EXPECT_TRUE(d.mouseGesturesChordDisabled);
  EXPECT_FALSE(d.duroZivevoAutoparse);
  EXPECT_EQ(d.duroZivevoParsers, (std::vector<std::string>{"prettifier", "calculate_volume",
                                                           "group_estenosis_foraminal", "group_raquiestenosis"}));
  EXPECT_EQ(d.autoPrettifyParsers, (std::vector<std::string>{"prettifier", "calculate_volume"}));
  EXPECT_EQ(d.windowRulesGeneral, settings_default_window_policy());
  EXPECT_EQ(d.windowRulesGeneral.mode, "allow_all");
  EXPECT_FALSE(d.imagePasterShortcut.has_value());
  EXPECT_TRUE(d.snippetsPath.empty());
}

// A page's whole record laid over the record in force: the keys the page
// changed are its own, the others keep what was committed since its read,
// and lists of records with ids merge by id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/commands/settings_rebase.h"
#include "settings/commands/settings_reply.h"
#include "settings/settings_read.h"

namespace quillon::settings {
namespace {

Settings default_record() { return *settings_from_json_bytes("{}"); }

KeyboardLayer named_layer(std::string id, std::string name) {
  KeyboardLayer l;
  l.id = std::move(id);
  l.name = std::move(name);
  return l;
}

std::vector<std::string> layer_names(const std::vector<KeyboardLayer>& layers) {
  std::vector<std::string> out;
  for (const auto& l : layers) out.push_back(l.id + ":" + l.name);
  return out;
}

TEST(SettingsRebase, ThePagesChangesWinAndTheRestKeepsWhatWasCommittedSinceItsRead) {
  const Settings base = default_record();

  // The page raised the suggestion count; meanwhile a download changed the
  // characters before suggesting, the time saved grew, a shortcut was set.
  Settings page = base;
  page.maxSuggestions = 7;
  Settings now = base;
  now.minCharsToSuggest = 4;
  now.totalTimeSavedSeconds = 42.5;
  now.radialMenuShortcut = "Alt+R";
  Settings out = settings_rebase(base, page, now);
  EXPECT_EQ(out.maxSuggestions, 7u);
  EXPECT_EQ(out.minCharsToSuggest, 4u);
  EXPECT_EQ(out.totalTimeSavedSeconds, 42.5);
  EXPECT_EQ(out.radialMenuShortcut, std::optional<std::string>("Alt+R"));

  // Both changed one key: the page's value; the page cleared what was set.
  Settings set_base = base;
  set_base.radialMenuShortcut = "Alt+R";
  page = set_base;
  page.maxSuggestions = 3;
  page.radialMenuShortcut.reset();
  now = set_base;
  now.maxSuggestions = 10;
  out = settings_rebase(set_base, page, now);
  EXPECT_EQ(out.maxSuggestions, 3u);
  EXPECT_EQ(out.radialMenuShortcut, std::nullopt);

  // Nothing committed in between: the page's record as it sent it.
  page = base;
  page.newlineOnTrigger = true;
  EXPECT_EQ(settings_rebase(base, page, base), page);
}

TEST(SettingsRebase, AMaskedSecretThePageCarriedComesBackAsTheValueInForce) {
  Settings stored = default_record();
  stored.absoluteFocusHardcorePasswordHash = std::string(64, 'a');
  const Settings base = settings_masked_for_page(stored);
  Settings page = base;
  page.maxSuggestions = 7;
  const Settings out = settings_rebase(base, page, stored);
  EXPECT_EQ(out.absoluteFocusHardcorePasswordHash, std::optional<std::string>(std::string(64, 'a')));
  EXPECT_EQ(out.maxSuggestions, 7u);
}

TEST(SettingsRebase, ListsBothSidesChangedMergeById) {
  const struct {
    const char* what;
    std::vector<KeyboardLayer> base, page, now;
    std::vector<std::string> want;
  } cases[] = {
      {"an added layer joins one added meanwhile",
       {named_layer("a", "A")}, {named_layer("a", "A"), named_layer("b", "B")}, {named_layer("a", "A"), named_layer("c", "C")},
       {"a:A", "c:C", "b:B"}},
      {"two quick adds over a download: each add keeps the other's",
       {}, {named_layer("b", "B")}, {named_layer("c", "C")}, {"c:C", "b:B"}},
      {"the page's edit lands in place", {named_layer("a", "A"), named_layer("x", "X")},
       {named_layer("a", "A2"), named_layer("x", "X")}, {named_layer("a", "A"), named_layer("x", "X"), named_layer("c", "C")},
       {"a:A2", "x:X", "c:C"}},
      {"the page's removal stays, though it was edited meanwhile", {named_layer("a", "A"), named_layer("x", "X")},
       {named_layer("x", "X")}, {named_layer("a", "A3"), named_layer("x", "X2")}, {"x:X2"}},
      {"a layer removed meanwhile stays removed, though the page edited it", {named_layer("a", "A"), named_layer("x", "X")},
       {named_layer("a", "A2"), named_layer("x", "X"), named_layer("n", "N")}, {named_layer("x", "X")}, {"x:X", "n:N"}},
      {"only the page changed the list: its order too", {named_layer("a", "A"), named_layer("x", "X")},
       {named_layer("x", "X"), named_layer("a", "A")}, {named_layer("a", "A"), named_layer("x", "X")}, {"x:X", "a:A"}},
      {"only the list in force changed", {named_layer("a", "A")}, {named_layer("a", "A")},
       {named_layer("a", "A"), named_layer("c", "C")}, {"a:A", "c:C"}},
  };
  for (const auto& c : cases) {
    Settings base = default_record(), page = default_record(), now = default_record();
    base.keyboardLayers = c.base;
    page.keyboardLayers = c.page;
    now.keyboardLayers = c.now;
    page.maxSuggestions = 7;  // a change of the page's elsewhere in the record
    const Settings out = settings_rebase(base, page, now);
    EXPECT_EQ(layer_names(out.keyboardLayers), c.want) << c.what;
    EXPECT_EQ(out.maxSuggestions, 7u) << c.what;
  }
}

}  // namespace
}  // namespace quillon::settings

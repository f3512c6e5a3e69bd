#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/strict_json.h"
#include "fixture.h"
#include "settings/settings_read.h"
#include "settings/settings_write.h"

using namespace quillon;
using namespace quillon::settings;
using quillon::settings::testing::all_keys_changed;
using quillon::settings::testing::count_differing_fields;

namespace {

std::string pretty(const Settings& s) {
  std::string out;
  settings_serialize(s, out);
  return out;
}

std::string compact(const Settings& s) {
  std::string out;
  settings_serialize_compact(s, out);
  return out;
}

Settings read_text(const std::string& text) {
  auto r = settings_from_json_bytes(text);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : Settings{};
}

Settings read_payload(const std::string& text) {
  auto v = core::parse_json(text, core::JsonForm::Value);
  EXPECT_TRUE(v.ok());
  auto r = settings_from_payload(*v);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : Settings{};
}

// Checks that every object in the document lists its keys in strictly
// ascending byte order.
void expect_sorted_keys(const core::JsonValue& v, const std::string& path) {
  for (size_t i = 1; i < v.members.size(); ++i) {
    EXPECT_LT(v.members[i - 1].key, v.members[i].key) << "at " << path;
  }
  for (const auto& m : v.members) expect_sorted_keys(m.value, path + "/" + m.key);
  for (size_t i = 0; i < v.items.size(); ++i) expect_sorted_keys(v.items[i], path + "/" + std::to_string(i));
}

}  // namespace

TEST(SettingsRoundTrip, FixtureChangesEveryKey) {
  EXPECT_EQ(count_differing_fields(all_keys_changed(), settings_default()), 340u);
}

TEST(SettingsRoundTrip, EveryFormGivesBackTheSameRecord) {
  const Settings s = all_keys_changed();
  // settings.json: the pretty text of the sorted value.
  EXPECT_EQ(read_text(settings_to_file_text(s)), s);
  // The declaration-order writers, pretty and compact.
  EXPECT_EQ(read_text(pretty(s)), s);
  EXPECT_EQ(read_text(compact(s)), s);
  // The value form.
  auto v = settings_from_json_value(settings_to_json_value(s));
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(*v, s);
  // The update_settings payload, as an object and as an array in
  // declaration order.
  EXPECT_EQ(read_payload(compact(s)), s);
  nlohmann::json value = settings_to_json_value(s);
  nlohmann::json array = nlohmann::json::array();
  for (auto key : kSettingsKeys) {
    auto it = value.find(std::string(key));
    array.push_back(it == value.end() ? nlohmann::json() : *it);
  }
  EXPECT_EQ(read_payload(array.dump()), s);
  // Written again, the text is identical.
  EXPECT_EQ(settings_to_file_text(read_text(settings_to_file_text(s))), settings_to_file_text(s));
}

TEST(SettingsRoundTrip, FileKeysAreSortedAtEveryLevelWritersKeepDeclarationOrder) {
  const Settings s = all_keys_changed();
  const std::string file = settings_to_file_text(s);
  auto doc = core::parse_json(file, core::JsonForm::Text);
  ASSERT_TRUE(doc.ok());
  ASSERT_EQ(doc->members.size(), 340u);
  expect_sorted_keys(*doc, "");
  EXPECT_EQ(doc->members.front().key, "absoluteFocusEnabled");
  EXPECT_EQ(doc->members.back().key, "yubikeyVaultPollMs");

  auto ordered = core::parse_json(pretty(s), core::JsonForm::Text);
  ASSERT_TRUE(ordered.ok());
  ASSERT_EQ(ordered->members.size(), 340u);
  for (size_t i = 0; i < 340; ++i) EXPECT_EQ(ordered->members[i].key, kSettingsKeys[i]);
  // A chord written directly keeps its own member order.
  const auto* chord = &ordered->find("chords")->items[0];
  ASSERT_GE(chord->members.size(), 5u);
  EXPECT_EQ(chord->members[0].key, "id");
  EXPECT_EQ(chord->members[1].key, "keys");
  EXPECT_EQ(chord->members[2].key, "action");
}

TEST(SettingsRoundTrip, DefaultRecordWrites326MembersAndReadsBackExactly) {
  const Settings d = settings_default();
  EXPECT_FALSE(d.duroZivevoAutoparse);
  for (const std::string& text : {settings_to_file_text(d), pretty(d), compact(d)}) {
    auto doc = core::parse_json(text, core::JsonForm::Text);
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(doc->members.size(), 326u);
    EXPECT_EQ(doc->find("mouseMenuShortcut"), nullptr);
    ASSERT_NE(doc->find("monitorHandlerShortcut"), nullptr);
    EXPECT_TRUE(doc->find("monitorHandlerShortcut")->is_null());
    EXPECT_EQ(read_text(text), d);
  }
  EXPECT_EQ(settings_to_json_value(d).size(), 326u);
}

TEST(SettingsRoundTrip, PrettyLayoutAndValueForms) {
  Settings s = settings_default();
  s.wordsAloudRate = 1.1f;
  s.totalTimeSavedSeconds = 120;
  s.mediaStoragePath = "/m";
  std::string text = pretty(s);
  EXPECT_EQ(text.rfind("{\n  \"triggerDelay\": 100,\n  \"maxSuggestions\": 5,\n", 0), 0u);
  EXPECT_EQ(text.back(), '}');
  EXPECT_NE(text.find("\n  \"wordsAloudRate\": 1.1,\n"), std::string::npos);
  EXPECT_NE(text.find("\n  \"totalTimeSavedSeconds\": 120.0,\n"), std::string::npos);
  EXPECT_NE(text.find("\n  \"ignoredWindows\": [],\n"), std::string::npos);
  EXPECT_NE(text.find("\n  \"keyboardInverterCustomMap\": {},\n"), std::string::npos);
  EXPECT_NE(text.find("\"referencesThumbnailsBackfillDone\": false,\n  \"mediaStoragePath\": \"/m\",\n"
                      "  \"notesSubView\""),
            std::string::npos);
  EXPECT_NE(text.find("  \"windowRulesGeneral\": {\n    \"mode\": \"allow_all\",\n    \"selection\": {\n"
                      "      \"snippetIds\": [],\n"),
            std::string::npos);
  // The value carries the 32-bit float as the 64-bit number of the same value.
  nlohmann::json v = settings_to_json_value(s);
  EXPECT_EQ(v["wordsAloudRate"].get<double>(), static_cast<double>(1.1f));
  EXPECT_NE(settings_to_file_text(s).find("\"wordsAloudRate\": 1.100000023841858,"), std::string::npos);
  EXPECT_TRUE(v["totalTimeSavedSeconds"].is_number_float());
  EXPECT_TRUE(v["workspaceSnapGap"].is_number_integer());
}

TEST(SettingsRoundTrip, NonFiniteFloatsAreWrittenAsNullAndReadBackAsDefaults) {
  Settings s = all_keys_changed();
  s.totalTimeSavedSeconds = std::numeric_limits<double>::quiet_NaN();
  s.lastSyncedTimeSavedSeconds = -std::numeric_limits<double>::infinity();
  s.wordsAloudRate = std::numeric_limits<float>::infinity();
  Settings expected = s;
  expected.totalTimeSavedSeconds = 0.0;
  expected.lastSyncedTimeSavedSeconds = 0.0;
  expected.wordsAloudRate = 2.0f;
  const std::string file = settings_to_file_text(s);
  EXPECT_NE(file.find("\"totalTimeSavedSeconds\": null"), std::string::npos);
  EXPECT_EQ(read_text(file), expected);
  EXPECT_EQ(read_text(compact(s)), expected);
  auto v = settings_from_json_value(settings_to_json_value(s));
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(*v, expected);
  // A rate beyond the 32-bit range narrows to an infinity, which then
  // survives as the default instead of costing the user the file.
  Settings big = read_text(R"({"wordsAloudRate": 1e39})");
  EXPECT_TRUE(std::isinf(big.wordsAloudRate));
  EXPECT_EQ(read_text(settings_to_file_text(big)).wordsAloudRate, 2.0f);
}

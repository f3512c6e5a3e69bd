#include <gtest/gtest.h>

#include <string>

#include "core/json_writer.h"
#include "settings/os_settings_data.h"
#include "settings/os_specific_keys.h"
#include "settings/settings.h"

using namespace quillon;
using namespace quillon::settings;

namespace {

std::string error_of(const std::string& text) {
  auto r = os_settings_data_from_json_bytes(text);
  return r.ok() ? "<ok>" : r.error();
}

OsSettingsData read(const std::string& text) {
  auto r = os_settings_data_from_json_bytes(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? *r : OsSettingsData{};
}

}  // namespace

TEST(OsSettingsData, ReadsBothLayouts) {
  EXPECT_EQ(read("{}"), OsSettingsData{});
  EXPECT_EQ(read(" [] "), OsSettingsData{});
  EXPECT_EQ(read(R"({"ownerId": null, "Items": 5})"), OsSettingsData{});
  OsSettingsItem minimal{"macos", "2026-01-01T00:00:00+00:00"};
  EXPECT_EQ(read(R"({"items":[{"id":"macos","updatedAt":"2026-01-01T00:00:00+00:00","ID":1}]})").items,
            std::vector<OsSettingsItem>{minimal});
  EXPECT_EQ(read(R"([[["macos","2026-01-01T00:00:00+00:00"]], "u1"])").items,
            std::vector<OsSettingsItem>{minimal});
  EXPECT_EQ(read(R"([[], "u1"])").ownerId, std::optional<std::string>("u1"));
  OsSettingsData d = read(R"({"items":[{"values":{"b":1,"a":{"z":null},"b":[2]},"seeded":true,
                                        "id":"macos","updatedAt":"x"}]})");
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_TRUE(d.items[0].seeded);
  EXPECT_EQ(d.items[0].values.dump(), R"({"a":{"z":null},"b":[2]})");
}

TEST(OsSettingsData, FailuresWithPositions) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"null", "invalid type: null, expected struct OsSettingsData at line 1 column 4"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {R"({"ownerId":5})", "invalid type: integer `5`, expected a string at line 1 column 12"},
      {R"({"items":{}})", "invalid type: map, expected a sequence at line 1 column 9"},
      {R"({"items":[5]})", "invalid type: integer `5`, expected struct OsSettingsItem at line 1 column 11"},
      {R"({"items":[{"id":"macos"}]})", "missing field `updatedAt` at line 1 column 24"},
      {R"({"items":[{"updatedAt":"t"}]})", "missing field `id` at line 1 column 27"},
      {R"({"items":[["macos"]]})", "invalid length 1, expected struct OsSettingsItem with 4 elements at line 1 column 19"},
      {R"({"items":[[]]})", "invalid length 0, expected struct OsSettingsItem with 4 elements at line 1 column 12"},
      {R"({"items":[["a","t",{},false,1]]})", "trailing characters at line 1 column 29"},
      {R"([[],null,3])", "trailing characters at line 1 column 10"},
      {R"({"items":[{"id":"a","updatedAt":"t","seeded":true,"seeded":false}]})",
       "duplicate field `seeded` at line 1 column 58"},
      {R"({"items":[{"id":"a","updatedAt":"t","values":5}]})",
       "invalid type: integer `5`, expected a map at line 1 column 46"},
      {R"({"items":[],"items":[]})", "duplicate field `items` at line 1 column 19"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(OsSettingsData, WritesItsFixedOrderAndReadsBack) {
  OsSettingsData d;
  d.items.push_back(OsSettingsItem{"macos", "2026-01-01T00:00:00+00:00",
                                   nlohmann::json{{"pasteMethod", "auto"}, {"autoStart", true}}, true});
  std::string out;
  core::JsonWriter w(out, true);
  os_settings_data_serialize(d, w);
  EXPECT_EQ(out,
            "{\n  \"items\": [\n    {\n      \"id\": \"macos\",\n      \"updatedAt\": \"2026-01-01T00:00:00+00:00\",\n"
            "      \"values\": {\n        \"autoStart\": true,\n        \"pasteMethod\": \"auto\"\n      },\n"
            "      \"seeded\": true\n    }\n  ]\n}");
  EXPECT_EQ(read(out), d);
  d.ownerId = "user-1";
  out.clear();
  core::JsonWriter compact(out, false);
  os_settings_data_serialize(d, compact);
  EXPECT_EQ(out.substr(out.size() - 21), R"(],"ownerId":"user-1"})");
  EXPECT_EQ(read(out), d);
}

TEST(OsSpecificKeys, AreFortySettingsKeys) {
  size_t shortcuts = 0;
  for (auto key : OS_SPECIFIC_KEYS) {
    EXPECT_TRUE(settings_field_ident(key).has_value()) << key;
    if (key.ends_with("Shortcut")) ++shortcuts;
  }
  EXPECT_EQ(shortcuts, 33u);
}

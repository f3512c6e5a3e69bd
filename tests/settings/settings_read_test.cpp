#include <gtest/gtest.h>

#include <string>

#include "core/strict_json.h"
#include "settings/settings_read.h"
#include "settings/settings_write.h"

using namespace quillon;
using namespace quillon::settings;

namespace {

std::string file_error(const std::string& text) {
  auto r = settings_from_json_bytes(text);
  return r.ok() ? "<ok>" : r.error();
}

std::string payload_error(const std::string& text) {
  auto v = core::parse_json(text, core::JsonForm::Value);
  if (!v.ok()) return "<parse> " + v.error().message;
  auto r = settings_from_payload(*v);
  return r.ok() ? "<ok>" : r.error();
}

Settings read(const std::string& text) {
  auto r = settings_from_json_bytes(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? *r : Settings{};
}

std::string nested_arrays(int n) { return std::string(n, '[') + std::string(n, ']'); }

}  // namespace

TEST(SettingsRead, MalformedFilesFailWithExactTextAndPosition) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"5", "invalid type: integer `5`, expected struct Settings at line 1 column 1"},
      {"null", "invalid type: null, expected struct Settings at line 1 column 4"},
      {"\"x\"", "invalid type: string \"x\", expected struct Settings at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{\"triggerDelay\":5,\"triggerDelay\":\"x\"}", "duplicate field `triggerDelay` at line 1 column 32"},
      {"{\"mouseMenuShortcut\":null,\"mouseMenuShortcut\":\"x\"}",
       "duplicate field `mouseMenuShortcut` at line 1 column 45"},
      {"{\"triggerDelay\":null}", "invalid type: null, expected u32 at line 1 column 20"},
      {"{\"triggerDelay\":100.0}", "invalid type: floating point `100.0`, expected u32 at line 1 column 21"},
      {"{\"triggerDelay\":1e2}", "invalid type: floating point `100.0`, expected u32 at line 1 column 19"},
      {"{\"triggerDelay\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 18"},
      {"{\"triggerDelay\":4294967296}", "invalid value: integer `4294967296`, expected u32 at line 1 column 26"},
      {"{\"workspaceBrowserTabsPort\":70000}", "invalid value: integer `70000`, expected u16 at line 1 column 33"},
      {"{\"workspaceSnapGap\":-2147483649}",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 31"},
      {"{\"maxSuggestions\":1.5}", "invalid type: floating point `1.5`, expected usize at line 1 column 21"},
      {"{\"tetherMaxFileMb\":-1}", "invalid value: integer `-1`, expected u64 at line 1 column 21"},
      {"{\"wordsAloudRate\":true}", "invalid type: boolean `true`, expected f32 at line 1 column 22"},
      {"{\"uiLanguage\":null}", "invalid type: null, expected a string at line 1 column 18"},
      {"{\"autoStart\":1}", "invalid type: integer `1`, expected a boolean at line 1 column 14"},
      {"{\n  \"autoStart\": \"yes\"\n}", "invalid type: string \"yes\", expected a boolean at line 2 column 20"},
      {"{\"ignoredWindows\":null}", "invalid type: null, expected a sequence at line 1 column 22"},
      {"{\"windowRulesGeneral\":null}", "invalid type: null, expected struct WindowPolicy at line 1 column 26"},
      {"{\"keyboardInverterCustomMap\":{\"a\":1}}", "invalid type: integer `1`, expected a string at line 1 column 35"},
      {"{\"keyboardInverterCustomMap\":[]}", "invalid type: sequence, expected a map at line 1 column 29"},
      {"{\"duroZivevoParsers\":[\"a\",2]}", "invalid type: integer `2`, expected a string at line 1 column 27"},
      {"{\"chords\":[{\"id\":\"a\"}]}", "missing field `action` at line 1 column 21"},
      {"{\"chords\":[{\"id\":\"a\",\"keys\":[\"ab\"],\"action\":{\"type\":\"text\",\"content\":\"x\"}}]}",
       "invalid value: string \"ab\", expected a character at line 1 column 33"},
      {"{\"chords\":[5]}", "invalid type: integer `5`, expected struct Chord at line 1 column 12"},
      {"{\"textCommands\":[5]}", "invalid type: integer `5`, expected struct TextCommand at line 1 column 18"},
      {"{\"ignoredWindows\":[{\"title\":\"x\"}]}", "missing field `className` at line 1 column 32"},
      {"{\"nope\": [1,}", "expected value at line 1 column 13"},
      {"{\"nope\":1", "EOF while parsing an object at line 1 column 9"},
      {"[100,]", "trailing comma at line 1 column 6"},
      {"[100 200]", "expected `,` or `]` at line 1 column 6"},
      {"[,]", "expected value at line 1 column 2"},
      {"[100,", "EOF while parsing a value at line 1 column 5"},
      {"[100", "EOF while parsing a list at line 1 column 4"},
      {"[100, 5, true, false, null]", "invalid type: null, expected a string at line 1 column 26"},
      {"[100,-5]", "invalid value: integer `-5`, expected usize at line 1 column 7"},
      {"{\"s\":\"\xff\"}", "invalid unicode code point at line 1 column 8"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_error(c.text), c.error) << c.text;
}

TEST(SettingsRead, PayloadFailuresCarryNoPosition) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"null", "invalid type: null, expected struct Settings"},
      {"\"x\"", "invalid type: string \"x\", expected struct Settings"},
      {"5", "invalid type: integer `5`, expected struct Settings"},
      {"{\"triggerDelay\":100.0}", "invalid type: floating point `100.0`, expected u32"},
      {"{\"triggerDelay\":\"100\"}", "invalid type: string \"100\", expected u32"},
      {"{\"triggerDelay\":-1}", "invalid value: integer `-1`, expected u32"},
      {"{\"localBridgePort\":70000}", "invalid value: integer `70000`, expected u16"},
      {"{\"maxSuggestions\":1.5}", "invalid type: floating point `1.5`, expected usize"},
      {"{\"uiLanguage\":null}", "invalid type: null, expected a string"},
      // Several bad keys: the first in byte order is reported.
      {"{\"triggerDelay\":\"x\",\"autoStart\":5}", "invalid type: integer `5`, expected a boolean"},
      // The payload keeps the later of repeated keys.
      {"{\"triggerDelay\":5,\"triggerDelay\":\"x\"}", "invalid type: string \"x\", expected u32"},
      {"{\"textCommands\":[{\"id\":\"a\",\"name\":\"n\"}]}", "missing field `trigger`"},
      {"{\"textCommands\":[[\"a\",\"n\"]]}", "invalid length 2, expected struct TextCommand with 7 elements"},
      {"{\"textCommands\":[[\"a\",\"n\",\"/x\",\"parsers\",[],null,false,1]]}",
       "invalid length 8, expected fewer elements in array"},
      {"{\"chords\":[[\"a\"]]}", "invalid length 2, expected struct Chord with 6 elements"},
      {"{\"chords\":[{\"id\":\"a\",\"action\":\"text\"}]}",
       "invalid type: string \"text\", expected internally tagged enum ChordAction"},
      {"{\"communicationAssessorPresets\":5}", "invalid type: integer `5`, expected a sequence"},
      {"{\"mouseMenuShortcut\":null,\"wordsAloudRate\":1,\"TriggerDelay\":\"x\"}", "<ok>"},
      {"[]", "<ok>"},
      {"[250]", "<ok>"},
  };
  for (const auto& c : cases) EXPECT_EQ(payload_error(c.text), c.error) << c.text;
}

TEST(SettingsRead, ArrayFormLimits) {
  // 340 values read; one more fails as each form says.
  nlohmann::json value = settings_to_json_value(settings_default());
  std::string elements;
  for (auto key : kSettingsKeys) {
    auto it = value.find(std::string(key));
    elements += (elements.empty() ? "" : ",") + (it == value.end() ? std::string("null") : it->dump());
  }
  EXPECT_EQ(read("[" + elements + "]"), settings_default());
  const std::string longer = "[" + elements + ",1]";
  EXPECT_EQ(file_error(longer),
            "trailing characters at line 1 column " + std::to_string(longer.size() - 1));
  EXPECT_EQ(file_error("[" + elements + ",]"),
            "trailing comma at line 1 column " + std::to_string(elements.size() + 3));
  EXPECT_EQ(payload_error(longer), "invalid length 341, expected fewer elements in array");
  Settings one = read("[250]");
  EXPECT_EQ(one.triggerDelay, 250u);
  EXPECT_TRUE(one.duroZivevoAutoparse);
}

TEST(SettingsRead, MissingKeysTakeTheirDefaults) {
  Settings expected = settings_default();
  expected.duroZivevoAutoparse = true;
  EXPECT_EQ(read("{}"), expected);
  EXPECT_EQ(read(" [ ] "), expected);
  EXPECT_EQ(read(R"({"TriggerDelay": 5, "noSuchKey": {"deep": [1, {"x": null}]}, "nope": 1, "nope": 2})"),
            expected);
  auto payload = settings_from_payload(*core::parse_json("{}", core::JsonForm::Value));
  ASSERT_TRUE(payload.ok());
  EXPECT_EQ(*payload, expected);
  auto value = settings_from_json_value(nlohmann::json::object());
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, expected);
  auto only_false = settings_from_json_value(nlohmann::json{{"duroZivevoAutoparse", false}});
  ASSERT_TRUE(only_false.ok());
  EXPECT_EQ(*only_false, settings_default());
  auto not_object = settings_from_json_value(nlohmann::json::array());
  ASSERT_FALSE(not_object.ok());
  EXPECT_EQ(not_object.error(), "invalid type: sequence, expected struct Settings");
}

TEST(SettingsRead, ValueRules) {
  Settings s = read(R"({
    "trigger\u0044elay": 4294967295,
    "wordsAloudRate": 2,
    "totalTimeSavedSeconds": -5,
    "workspaceSnapGap": -2147483648,
    "localBridgePort": 65535,
    "workspaceBrowserTabsPort": 0,
    "imagePasterShortcut": null,
    "mouseMenuShortcut": "",
    "duroZivevoParsers": [],
    "keyboardInverterCustomMap": {"a": "1", "a": "2", "b": "3"},
    "communicationAssessorPresets": [5, "s", null, {"b": 1, "a": [true]}],
    "windowRulesGeneral": {"mode": "block_all"},
    "empoweredAltMappings": {"x": "y"},
    "empoweredAltProfiles": []
  })");
  EXPECT_EQ(s.triggerDelay, 4294967295u);
  EXPECT_EQ(s.wordsAloudRate, 2.0f);
  EXPECT_EQ(s.totalTimeSavedSeconds, -5.0);
  EXPECT_EQ(s.workspaceSnapGap, INT32_MIN);
  EXPECT_EQ(s.localBridgePort, 65535);
  EXPECT_EQ(s.workspaceBrowserTabsPort, 0);
  EXPECT_FALSE(s.imagePasterShortcut.has_value());
  EXPECT_EQ(s.mouseMenuShortcut, std::optional<std::string>(""));
  EXPECT_TRUE(s.duroZivevoParsers.empty());
  EXPECT_EQ(s.keyboardInverterCustomMap, (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));
  ASSERT_EQ(s.communicationAssessorPresets.size(), 4u);
  EXPECT_EQ(s.communicationAssessorPresets[3].dump(), R"({"a":[true],"b":1})");
  EXPECT_EQ(s.windowRulesGeneral.mode, "block_all");
  EXPECT_TRUE(s.windowRulesGeneral.selection.tags.empty());
  EXPECT_EQ(s.empoweredAltMappings.at("x"), "y");
  // Written back, an empty optional text stays a member; the presets keep
  // their values with object keys sorted.
  std::string out;
  settings_serialize_compact(s, out);
  EXPECT_NE(out.find(R"("mouseMenuShortcut":"")"), std::string::npos);
  EXPECT_NE(out.find(R"("communicationAssessorPresets":[5,"s",null,{"a":[true],"b":1}])"), std::string::npos);
  EXPECT_NE(out.find(R"("imagePasterShortcut":null)"), std::string::npos);
}

TEST(SettingsRead, NestingBudgetAppliesToWhatIsRead) {
  // An ignored member may nest deeper than the budget.
  EXPECT_EQ(file_error("{\"noSuchKey\":" + nested_arrays(130) + "}"), "<ok>");
  // The settings object, the presets list and 125 inner arrays make 127
  // levels: accepted; one more is refused.
  EXPECT_EQ(file_error("{\"communicationAssessorPresets\":[" + nested_arrays(125) + "]}"), "<ok>");
  const std::string deep = "{\"communicationAssessorPresets\":[" + nested_arrays(126) + "]}";
  EXPECT_EQ(file_error(deep), "recursion limit exceeded at line 1 column 159");
}

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/json_writer.h"
#include "core/strict_json.h"
#include "settings/chords.h"
#include "settings/key_layers.h"
#include "settings/text_command.h"
#include "settings/window_rules.h"

using namespace quillon;
using namespace quillon::settings;
using core::JsonForm;

namespace {

// Reads one record from `text` and writes it back compactly in declaration
// order; a failure gives "error: " and the text with position (text form)
// or the message alone (value form).
using Roundtrip = std::function<std::string(const core::JsonValue&, JsonForm)>;

template <class T, class Read, class Write>
Roundtrip roundtrip(Read read, Write write) {
  return [=](const core::JsonValue& v, JsonForm form) -> std::string {
    auto r = read(v, form);
    if (!r) return "error: " + r.error().message + "@" + std::to_string(r.error().index);
    std::string out;
    core::JsonWriter w(out, false);
    write(w, *r);
    return out;
  };
}

const Roundtrip kChord = roundtrip<Chord>(chord_from_json, [](core::JsonSink& w, const Chord& c) {
  write_chords(w, std::vector<Chord>{c});
});
const Roundtrip kAction = roundtrip<ChordAction>(chord_action_from_json, write_chord_action);
const Roundtrip kRule = roundtrip<WindowRule>(window_rule_from_json, [](core::JsonSink& w, const WindowRule& r) {
  write_window_rules(w, std::vector<WindowRule>{r});
});
const Roundtrip kPolicy = roundtrip<WindowPolicy>(window_policy_from_json, write_window_policy);
const Roundtrip kIgnored =
    roundtrip<IgnoredWindow>(ignored_window_from_json, [](core::JsonSink& w, const IgnoredWindow& i) {
      write_ignored_windows(w, std::vector<IgnoredWindow>{i});
    });
const Roundtrip kCommand =
    roundtrip<TextCommand>(text_command_from_json, [](core::JsonSink& w, const TextCommand& c) {
      write_text_commands(w, std::vector<TextCommand>{c});
    });
const Roundtrip kLayer =
    roundtrip<KeyboardLayer>(keyboard_layer_from_json, [](core::JsonSink& w, const KeyboardLayer& l) {
      write_keyboard_layers(w, std::vector<KeyboardLayer>{l});
    });
const Roundtrip kProfile = roundtrip<EmpoweredAltProfile>(
    empowered_alt_profile_from_json, [](core::JsonSink& w, const EmpoweredAltProfile& p) {
      write_empowered_alt_profiles(w, std::vector<EmpoweredAltProfile>{p});
    });

struct Case {
  const char* what;
  const Roundtrip* record;
  std::string input;
  std::string expected;  // the written record, or "error: <message>@<index>"
  JsonForm form = JsonForm::Text;
};

void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto v = core::parse_json(c.input, c.form);
    ASSERT_TRUE(v.ok()) << c.input;
    std::string got = (*c.record)(*v, c.form);
    if (c.form == JsonForm::Value && got.rfind("error: ", 0) == 0) got = got.substr(0, got.rfind('@'));
    EXPECT_EQ(got, c.expected) << c.what << ": " << c.input;
  }
}

}  // namespace

TEST(ChordRecords, ReadAndWrite) {
  run({
      {"minimal chord", &kChord, R"({"id":"a","action":{"type":"text","content":"x"}})",
       R"([{"id":"a","keys":[],"action":{"type":"text","content":"x"},"createdAt":"","updatedAt":""}])"},
      {"null label", &kChord, R"({"id":"a","label":null,"Label":"L","action":{"type":"activate_madness"}})",
       R"([{"id":"a","keys":[],"action":{"type":"activate_madness"},"createdAt":"","updatedAt":""}])"},
      {"label kept", &kChord, R"({"label":"L","keys":["j","k"],"id":"a","action":["unknown"]})",
       R"([{"id":"a","keys":["j","k"],"action":{"type":"unknown"},"label":"L","createdAt":"","updatedAt":""}])"},
      {"no action", &kChord, R"({"id":"a"})", "error: missing field `action`@10"},
      {"no id before no action", &kChord, R"({"keys":[]})", "error: missing field `id`@11"},
      {"two-character key", &kChord, R"({"id":"a","keys":["ab"],"action":{"type":"x"}})",
       "error: invalid value: string \"ab\", expected a character@22"},
      {"empty key", &kChord, R"({"id":"a","keys":[""],"action":{"type":"x"}})",
       "error: invalid value: string \"\", expected a character@20"},
      {"numeric key", &kChord, R"({"id":"a","keys":[1],"action":{"type":"x"}})",
       "error: invalid type: integer `1`, expected a character@19"},
      {"array with id only", &kChord, R"(["a"])", "error: invalid length 2, expected struct Chord with 6 elements@5"},
      {"array of three", &kChord, R"(["a",["j","k"],{"type":"activate_madness"}])",
       R"([{"id":"a","keys":["j","k"],"action":{"type":"activate_madness"},"createdAt":"","updatedAt":""}])"},
      {"array of seven (value)", &kChord, R"(["a",[],{"type":"x"},null,"","",1])",
       "error: invalid length 7, expected fewer elements in array", JsonForm::Value},
      {"repeated id", &kChord, R"({"id":"a","id":"b","action":{"type":"x"}})", "error: duplicate field `id`@14"},
  });
}

TEST(ChordRecords, Actions) {
  run({
      {"toggle_madness", &kAction, R"({"type":"toggle_madness"})", R"({"type":"activate_madness"})"},
      {"tag case", &kAction, R"({"type":"Combo","modifiers":[],"key":"c"})", R"({"type":"unknown"})"},
      {"unknown keeps nothing", &kAction, R"({"content":"x","type":"future_thing","n":[1]})",
       R"({"type":"unknown"})"},
      {"combo without modifiers", &kAction, R"({"key":"c","type":"combo"})",
       R"({"type":"combo","modifiers":[],"key":"c"})"},
      {"combo without key", &kAction, R"({"type":"combo","modifiers":["ctrl"]})", "error: missing field `key`@37"},
      {"no type", &kAction, R"({"content":"hello"})", "error: missing field `type`@19"},
      {"two types", &kAction, R"({"type":"text","type":"text","content":"x"})",
       "error: duplicate field `type`@21"},
      {"numeric type", &kAction, R"({"type":5})", "error: invalid type: integer `5`, expected variant identifier@9"},
      {"extra member", &kAction, R"({"type":"text","content":"x","extra":1})",
       R"({"type":"text","content":"x"})"},
      {"activation ignores members", &kAction, R"({"type":"activate_window_picker","content":"x"})",
       R"({"type":"activate_window_picker"})"},
      {"array text", &kAction, R"(["text","hi"])", R"({"type":"text","content":"hi"})"},
      {"empty array", &kAction, "[]", "error: missing field `type`@2"},
      {"array combo short", &kAction, R"(["combo",["ctrl"]])",
       "error: invalid length 1, expected struct variant ChordAction::Combo with 2 elements@18"},
      {"array text short", &kAction, R"(["text"])",
       "error: invalid length 0, expected struct variant ChordAction::Text with 1 element@8"},
      {"string action", &kAction, R"("text")",
       "error: invalid type: string \"text\", expected internally tagged enum ChordAction@6"},
      {"command", &kAction, R"({"type":"command","command":"cycle_case"})",
       R"({"type":"command","command":"cycle_case"})"},
      {"run chain", &kAction, R"({"chainId":"c1","type":"run_chain"})", R"({"type":"run_chain","chainId":"c1"})"},
      {"sequence", &kAction, R"({"type":"madness_sequence","keys":[{"ch":"x"},["Y",true]]})",
       R"({"type":"madness_sequence","keys":[{"ch":"x","shift":false},{"ch":"Y","shift":true}]})"},
      {"sequence default", &kAction, R"({"type":"madness_sequence"})", R"({"type":"madness_sequence","keys":[]})"},
      {"step without ch", &kAction, R"({"type":"madness_sequence","keys":[{"shift":true}]})",
       "error: missing field `ch`@49"},
  });
}

TEST(WindowRuleRecords, ReadAndWrite) {
  run({
      {"minimal rule", &kRule, R"({"id":"r1","matcher":{}})",
       R"([{"id":"r1","matcher":{"title":"","className":"","exeName":"","matchType":"both"},)"
       R"("policy":{"mode":"allow_all","selection":{"snippetIds":[],"folderIds":[],"tags":[]}},)"
       R"("chordsEnabled":true,"empoweredMouseEnabled":true}])"},
      {"no matcher", &kRule, R"({"id":"r1","policy":{},"chordsEnabled":false})", "error: missing field `matcher`@45"},
      {"no id", &kRule, R"({"matcher":{}})", "error: missing field `id`@14"},
      {"null policy", &kRule, R"({"id":"r","matcher":{},"policy":null})",
       "error: invalid type: null, expected struct WindowPolicy@36"},
      {"null switch", &kRule, R"({"id":"r","matcher":{},"chordsEnabled":null})",
       "error: invalid type: null, expected a boolean@43"},
      {"matcher as string", &kRule, R"({"id":"r","matcher":"x"})",
       "error: invalid type: string \"x\", expected struct WindowMatcher@23"},
      {"matcher array", &kRule, R"({"id":"r","matcher":["t","c","e.exe","exe_only"]})",
       R"([{"id":"r","matcher":{"title":"t","className":"c","exeName":"e.exe","matchType":"exe_only"},)"
       R"("policy":{"mode":"allow_all","selection":{"snippetIds":[],"folderIds":[],"tags":[]}},)"
       R"("chordsEnabled":true,"empoweredMouseEnabled":true}])"},
      {"policy only mode", &kPolicy, R"({"mode":"only"})",
       R"({"mode":"only","selection":{"snippetIds":[],"folderIds":[],"tags":[]}})"},
      {"odd mode kept", &kPolicy, R"({"mode":"Block_All","selection":{"tags":["t"]}})",
       R"({"mode":"Block_All","selection":{"snippetIds":[],"folderIds":[],"tags":["t"]}})"},
      {"numeric tag", &kPolicy, R"({"selection":{"tags":[1]}})", "error: invalid type: integer `1`, expected a string@23"},
      {"policy too long (value)", &kPolicy, R"(["m",{},3])", "error: invalid length 3, expected fewer elements in array",
       JsonForm::Value},
      {"ignored needs class", &kIgnored, R"({"title":"x"})", "error: missing field `className`@13"},
      {"ignored defaults", &kIgnored, R"({"title":"x","className":"y"})",
       R"([{"title":"x","className":"y","matchType":"both","exeName":""}])"},
      {"ignored array", &kIgnored, R"(["x","y","exe_only"])",
       R"([{"title":"x","className":"y","matchType":"exe_only","exeName":""}])"},
      {"ignored array short", &kIgnored, R"(["x"])",
       "error: invalid length 1, expected struct IgnoredWindow with 4 elements@5"},
  });
}

TEST(TextCommandRecords, ReadAndWrite) {
  run({
      {"minimal", &kCommand, R"({"id":"a","name":"n","trigger":"/x","action":"parsers"})",
       R"([{"id":"a","name":"n","trigger":"/x","action":"parsers","disabled":false}])"},
      {"empty parsers and null template", &kCommand,
       R"({"id":"a","name":"n","trigger":"/x","action":"parsers","parsers":[],"templateName":null})",
       R"([{"id":"a","name":"n","trigger":"/x","action":"parsers","disabled":false}])"},
      {"both kept", &kCommand,
       R"({"id":"a","name":"n","trigger":"/x","action":"template","parsers":["prettifier"],"templateName":"T","disabled":true})",
       R"([{"id":"a","name":"n","trigger":"/x","action":"template","parsers":["prettifier"],"templateName":"T","disabled":true}])"},
      {"fields tested in order", &kCommand, R"({"trigger":"/x","action":"a"})", "error: missing field `id`@29"},
      {"no trigger", &kCommand, R"({"id":"a","name":"n","action":"a"})", "error: missing field `trigger`@34"},
      {"array of four", &kCommand, R"(["a","n","/x","template"])",
       R"([{"id":"a","name":"n","trigger":"/x","action":"template","disabled":false}])"},
      {"array of three", &kCommand, R"(["a","n","/x"])",
       "error: invalid length 3, expected struct TextCommand with 7 elements@14"},
      {"empty array", &kCommand, "[]", "error: invalid length 0, expected struct TextCommand with 7 elements@2"},
      {"eight elements (text)", &kCommand, R"(["a","n","/x","p",[],null,false,1])", "error: trailing characters@33"},
      {"eight elements (value)", &kCommand, R"(["a","n","/x","p",[],null,false,1])",
       "error: invalid length 8, expected fewer elements in array", JsonForm::Value},
      {"null parsers", &kCommand, R"({"id":"a","name":"n","trigger":"t","action":"a","parsers":null})",
       "error: invalid type: null, expected a sequence@62"},
      {"string disabled", &kCommand, R"({"id":"a","name":"n","trigger":"t","action":"a","disabled":"no"})",
       "error: invalid type: string \"no\", expected a boolean@63"},
      {"repeated id", &kCommand, R"({"id":"a","id":"a"})", "error: duplicate field `id`@14"},
  });
}

TEST(KeyLayerRecords, ReadAndWrite) {
  run({
      {"minimal layer", &kLayer, R"({"id":"l","name":"L","triggerKey":"Space"})",
       R"([{"id":"l","name":"L","triggerKey":"Space","shortcutTriggerKey":"","activationDelayMs":150,)"
       R"("enabled":true,"mappings":{},"superchargedMappings":{},"playSound":true,)"
       R"("passthroughIfUnused":false,"cardinal":false,"updatedAt":""}])"},
      {"array layer", &kLayer, R"(["l","L","Space"])",
       R"([{"id":"l","name":"L","triggerKey":"Space","shortcutTriggerKey":"","activationDelayMs":150,)"
       R"("enabled":true,"mappings":{},"superchargedMappings":{},"playSound":true,)"
       R"("passthroughIfUnused":false,"cardinal":false,"updatedAt":""}])"},
      {"no trigger", &kLayer, R"({"id":"l","name":"L"})", "error: missing field `triggerKey`@21"},
      {"array of two", &kLayer, R"(["l","L"])",
       "error: invalid length 2, expected struct KeyboardLayer with 12 elements@9"},
      {"float delay", &kLayer, R"({"id":"l","name":"L","triggerKey":"","activationDelayMs":150.0})",
       "error: invalid type: floating point `150.0`, expected u64@62"},
      {"negative delay", &kLayer, R"({"id":"l","name":"L","triggerKey":"","activationDelayMs":-1})",
       "error: invalid value: integer `-1`, expected u64@59"},
      {"null delay", &kLayer, R"({"id":"l","name":"L","triggerKey":"","activationDelayMs":null})",
       "error: invalid type: null, expected u64@61"},
      {"map later wins", &kProfile, R"({"id":"p","name":"Default","mappings":{"a":"b","a":"c"}})",
       R"([{"id":"p","name":"Default","mappings":{"a":"c"},"superchargedMappings":{},"updatedAt":""}])"},
      {"map of numbers", &kProfile, R"({"id":"p","name":"D","mappings":{"a":1}})",
       "error: invalid type: integer `1`, expected a string@38"},
      {"profile array short", &kProfile, R"(["p"])",
       "error: invalid length 1, expected struct EmpoweredAltProfile with 5 elements@5"},
  });
}

TEST(RecordLists, ElementsAndLists) {
  auto v = core::parse_json(R"([{"id":"a","action":{"type":"text","content":"x"}}, 5])", JsonForm::Value);
  ASSERT_TRUE(v.ok());
  auto chords = chords_from_json(*v, JsonForm::Value);
  ASSERT_FALSE(chords.ok());
  EXPECT_EQ(chords.error().message, "invalid type: integer `5`, expected struct Chord");
  auto null = core::parse_json("null", JsonForm::Value);
  EXPECT_EQ(text_commands_from_json(*null, JsonForm::Value).error().message,
            "invalid type: null, expected a sequence");
  EXPECT_EQ(ignored_windows_from_json(*null, JsonForm::Value).error().message,
            "invalid type: null, expected a sequence");
  auto empty = core::parse_json("[]", JsonForm::Value);
  EXPECT_TRUE(keyboard_layers_from_json(*empty, JsonForm::Value)->empty());
  auto one = core::parse_json(R"(["x"])", JsonForm::Value);
  EXPECT_EQ(window_rules_from_json(*one, JsonForm::Value).error().message,
            "invalid type: string \"x\", expected struct WindowRule");
}

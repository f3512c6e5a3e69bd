// The parser page's commands through the dispatcher: the gate, the parse
// replies, the template cache and saves, and moving the field's text to the
// page and back against the host's desktop.
#include "parser/parser_commands.h"
#include "parser/text_transform.h"

#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/current_user.h"
#include "auth/auth_session.h"
#include "commands/dispatch_helper.h"
#include "commands/dispatcher.h"
#include "core/env.h"
#include "platform/host/apps.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "platform/host/pasteboard.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::parser {
namespace {

using nlohmann::json;
using quillon::testing::dispatch;
namespace host = quillon::platform::host;

class ParserCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    report_template_cache_clear();
    host::general_pasteboard_host().reset();
    host::apps_reset();
  }
  void TearDown() override {
    report_template_cache_clear();
    host::events_fail_creation(false);
    host::general_pasteboard_host().reset();
    auth::auth_session_clear();
    data_root_.reset();
  }
  void sign_in() {
    auth::auth_session_set({"user-7", "u@example.com", "token", "fp", "2099-01-01T00:00:00+00:00"});
    app::set_current_user_provider(auth::current_user_id);
  }
  std::filesystem::path templates() const { return root_.path() / "quillex" / "templates"; }
  quillon::testing::Answer call(const std::string& name, const json& args = json::object()) {
    return dispatch(commands::command_table(), name, args.dump());
  }
  void host_barrier() { host::event_wait_processed(host::event_post(host::TapLocation::HID, nullptr)); }

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  quillon::testing::ConsoleCapture console_;
};

json tmpl(const std::string& snippet, const std::string& name) {
  return {{"snippet", snippet}, {"name", name}, {"content", json::array({{{"frase", "F."}, {"negadores", {"x"}}}})},
          {"impresion", "I."}};
}

TEST_F(ParserCommands, OnlyTheTemplateListAnswersWithoutSignIn) {
  auto list = call("list_report_templates");
  ASSERT_TRUE(list.ok) << list.json;
  EXPECT_EQ(list.value(), json::parse(R"([{"snippet":"pgcl","name":"CT Columna Lumbar","lugar":"columna lumbar","item_count":11}])"));
  for (auto [name, args] : std::vector<std::pair<std::string, json>>{
           {"parse_text", {{"input", "a"}, {"rule", "prettifier"}}},
           {"parse_text_with_parsers", {{"input", "a"}, {"parsers", json::array()}}},
           {"get_selected_text_for_parsing", json::object()},
           {"replace_text_after_parsing", {{"newText", "a"}}},
           {"apply_report_template", {{"input", "a"}, {"templateSnippet", "pgcl"}}},
           {"get_report_template", {{"snippet", "pgcl"}}},
           {"save_report_template", {{"template", tmpl("a", "A")}}}}) {
    EXPECT_EQ(call(name, args).error(), "Not authenticated") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(templates() / "a.json"));
}

TEST_F(ParserCommands, ParseTextRulesAgainstTheParserList) {
  sign_in();
  struct Case {
    std::string command;
    json args;
    std::string output;
    bool changed;
  } cases[] = {
      {"parse_text", {{"input", "a  b\n"}, {"rule", "nope"}}, "a  b\n", false},
      {"parse_text", {{"input", "a  b"}, {"rule", "prettifier"}}, "A b.", true},
      {"parse_text", {{"input", "Mide 1 x 1 x 2 cm."}, {"rule", "prettifier"}},
       "Mide 1 x 1 x 2 cm. (volumen aproximado de 1 cc)", true},
      // One rule formats first; the parser list measures first.
      {"parse_text", {{"input", "quiste que mide 2 x 3 x 4 cm"}, {"rule", "prettifier"}},
       "Quiste que mide 2 x 3 x 4 cm. (volumen aproximado de 12 cc)", true},
      {"parse_text_with_parsers", {{"input", "quiste que mide 2 x 3 x 4 cm"}, {"parsers", {"prettifier", "calculate_volume"}}},
       "Quiste que mide 2 x 3 x 4 cm (volumen aproximado de 12 cc).", true},
      {"parse_text", {{"input", "de 2 x 3 x 4 mm"}, {"rule", "calculate_volume"}}, "de 2 x 3 x 4 mm (volumen aproximado de 0.0 cc)",
       true},
      {"parse_text_with_parsers", {{"input", "a  b"}, {"parsers", json::array()}}, "a  b", false},
  };
  for (const auto& c : cases) {
    auto a = call(c.command, c.args);
    ASSERT_TRUE(a.ok) << a.json;
    json r = a.value();
    EXPECT_EQ(r["output"], c.output) << c.args.dump();
    EXPECT_EQ(r["changes_made"], c.changed) << c.args.dump();
    EXPECT_EQ(r["input"], c.args["input"]);
    if (!c.changed) {
      for (const auto& row : r["diff"]) EXPECT_EQ(row["left_type"], "unchanged");
    }
  }
  EXPECT_THAT(console_.err(), ::testing::HasSubstr("[Parser] parse_text_with_parsers called with parsers: "
                                                   "[\"prettifier\", \"calculate_volume\"], input length: 28\n"));
}

TEST_F(ParserCommands, ATextPastTheLimitIsRefusedWithItsSize) {
  sign_in();
  const std::string longest(kParseInputMaxBytes, '\n');
  const std::string too_long = longest + "x";
  for (const char* command : {"parse_text", "parse_text_with_parsers"}) {
    json args = {{"input", too_long}};
    if (std::string(command) == "parse_text") args["rule"] = "prettifier";
    else args["parsers"] = {"prettifier"};
    auto a = call(command, args);
    ASSERT_FALSE(a.ok) << command;
    EXPECT_EQ(a.error(), "The text is too long to parse (4194305 bytes; the limit is 4 MB)") << command;
  }
  EXPECT_TRUE(parse_input_check(longest)) << "the limit itself is accepted";
}

TEST_F(ParserCommands, CacheIsFilledOnceAndReplacedByListOrSave) {
  sign_in();
  auto missing = call("get_report_template", {{"snippet", "mine"}});
  EXPECT_EQ(missing.error(), "Template 'mine' not found");
  // A file that appears later is not seen until a list or a save reloads.
  ASSERT_TRUE(core::env().write_file_atomic(templates() / "mine.json", tmpl("mine", "Mine").dump()));
  EXPECT_EQ(call("get_report_template", {{"snippet", "mine"}}).error(), "Template 'mine' not found");
  EXPECT_EQ(call("apply_report_template", {{"input", "x"}, {"templateSnippet", "mine"}}).error(),
            "Template 'mine' not found");
  ASSERT_TRUE(call("list_report_templates").ok);
  auto applied = call("apply_report_template", {{"input", "Una x.\nOtra."}, {"templateSnippet", "mine"}});
  ASSERT_TRUE(applied.ok) << applied.json;
  EXPECT_EQ(applied.json, R"({"hallazgos":["Una x.","Otra."],"impresion":"I.","acute_findings":[],"unmatched_user_text":["Otra."]})");

  ASSERT_TRUE(call("save_report_template", {{"template", tmpl("saved", "Saved")}}).ok);
  auto got = call("get_report_template", {{"snippet", "saved"}});
  ASSERT_TRUE(got.ok) << got.json;
  EXPECT_EQ(got.json,
            R"({"snippet":"saved","name":"Saved","composed_title":[],"content":[{"frase":"F.","negadores":["x"]}],"impresion":"I."})");

  // A saved built-in snippet is written but the built-in template still wins.
  ASSERT_TRUE(call("save_report_template", {{"template", tmpl("pgcl", "Mine too")}}).ok);
  EXPECT_TRUE(std::filesystem::exists(templates() / "pgcl.json"));
  EXPECT_EQ(call("get_report_template", {{"snippet", "pgcl"}}).value()["name"], "CT Columna Lumbar");
}

TEST_F(ParserCommands, SaveRefusesSnippetsThatAreNoPlainFileNameAndReplacesFilesWhole) {
  sign_in();
  for (std::string bad : {std::string(""), std::string("."), std::string(".."), std::string("a/b"), std::string("../x"),
                          std::string("a\\b"), std::string("a\0b", 3)}) {
    auto a = call("save_report_template", {{"template", tmpl(bad, "Bad")}});
    EXPECT_THAT(a.error(), ::testing::StartsWith("Invalid template snippet")) << bad;
  }
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path())) files.push_back(e.path().string());
  EXPECT_THAT(files, ::testing::Not(::testing::Contains(::testing::HasSubstr(".json"))));

  json first = tmpl("ok", "First");
  first["lugar"] = "abdomen";
  first["content"][0]["relevance_val"] = 5;
  ASSERT_TRUE(call("save_report_template", {{"template", first}}).ok);
  ASSERT_TRUE(call("save_report_template", {{"template", tmpl("ok", "Second")}}).ok);
  auto text = core::env().read_file(templates() / "ok.json");
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(), R"({
  "snippet": "ok",
  "name": "Second",
  "composed_title": [],
  "content": [
    {
      "frase": "F.",
      "negadores": [
        "x"
      ]
    }
  ],
  "impresion": "I."
})");
  EXPECT_THAT(call("save_report_template", {{"template", {{"snippet", "x"}}}}).error(),
              ::testing::HasSubstr("missing field `name`"));
}

TEST_F(ParserCommands, FieldTextGoesToThePageAndBack) {
  sign_in();
  ASSERT_TRUE(host::apps_launch(host::AppLaunch("com.example.editor", "Editor", "Quiste que mide 2 x 3 x 4 cm.")).ok());
  auto got = call("get_selected_text_for_parsing");
  ASSERT_TRUE(got.ok) << got.json;
  EXPECT_EQ(got.value(), "Quiste que mide 2 x 3 x 4 cm.");

  auto done = call("replace_text_after_parsing", {{"newText", "Nuevo\ntexto"}});
  ASSERT_TRUE(done.ok) << done.json;
  EXPECT_EQ(done.json, "null");
  host_barrier();
  EXPECT_EQ(host::apps_frontmost()->text, "Nuevo\ntexto");
  EXPECT_EQ(host::general_pasteboard_host().string_for_type(host::uti::kPlainText).value_or(""), "Nuevo\ntexto");
}

TEST_F(ParserCommands, ReplaceAnswersThePasteboardOrPostingFailure) {
  sign_in();
  {
    ASSERT_TRUE(host::apps_launch(host::AppLaunch("com.example.editor", "Editor", "keep")).ok());
    host::PasteboardFaults f;
    f.library_write_error = "no access";
    host::general_pasteboard_host().set_faults(f);
    auto a = call("replace_text_after_parsing", {{"newText", "new"}});
    EXPECT_THAT(a.error(), ::testing::StartsWith("Failed to set clipboard: "));
    host_barrier();
    EXPECT_EQ(host::apps_frontmost()->text, "keep");
    host::general_pasteboard_host().set_faults({});
  }
  {
    host::events_fail_creation(true);
    auto a = call("replace_text_after_parsing", {{"newText", "new"}});
    host::events_fail_creation(false);
    EXPECT_EQ(a.error(), "Failed to post key events");
    host_barrier();
    EXPECT_EQ(host::apps_frontmost()->text, "keep");
  }
}

}  // namespace
}  // namespace quillon::parser

namespace quillon::parser {
namespace {

// The transform against a field: what it leaves in the field and on the
// pasteboard, and whether keys were sent at all.
TEST_F(ParserCommands, TextTransformReplacesOnlyWhenThereIsSomethingToPaste) {
  struct Case {
    const char* what;
    std::string field;
    std::vector<std::string> parsers;
    std::optional<std::string> template_name;
    std::string after;
    bool pasted;
  } cases[] = {
      {"parsers change the text", "hernia discal  L4-L5 , L5-S1 ", {"prettifier"}, std::nullopt,
       "Hernia discal L4-L5 y L5-S1.", true},
      {"parsers change nothing", "Bien.", {"prettifier"}, std::nullopt, "Bien.", false},
      {"template with findings", "Fractura del cuerpo de L2.", {"prettifier"}, std::string("pgcl"), "", true},
      {"template without lines", "---", {}, std::string("empty"), "---", false},
      {"unknown template", "Algo.", {}, std::string("nope"), "Algo.", false},
      {"neither", "Algo.", {}, std::nullopt, "Algo.", false},
      {"blank field", "  \n ", {"prettifier"}, std::nullopt, "  \n ", false},
  };
  ReportTemplate empty;
  empty.snippet = "empty";
  empty.name = "Empty";
  empty.impresion = "I.";
  ASSERT_TRUE(core::env().create_dirs(templates(), 0700));
  ASSERT_TRUE(core::env().write_file_atomic(templates() / "empty.json", report_template_to_text(empty)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::apps_reset();
    ASSERT_TRUE(host::apps_launch(host::AppLaunch("com.example.editor", "Editor", c.field)).ok());
    auto& pb = host::general_pasteboard_host();
    pb.reset();
    pb.third_party_copy_text("mine");
    text_command_run(0, c.parsers, c.template_name);
    host_barrier();
    std::string expected = c.after;
    if (c.template_name == std::optional<std::string>("pgcl")) {
      expected = "Fractura del cuerpo de L2.\nRestantes cuerpos vertebrales de altura normal.\nNo hay listesis.\n"
                 "Discos intervertebrales de altura normal.\nNo hay una protrusión discal focal.\n"
                 "Articulaciones facetarias de morfología normal.\nNeuroforámenes de amplitud normal.\n"
                 "No hay raquiestenosis.\nPartes blandas prevertebrales sin alteraciones.";
    }
    EXPECT_EQ(host::apps_frontmost()->text, expected);
    // Reading the field gives the pasteboard back; only a paste leaves the new text there.
    EXPECT_EQ(pb.string_for_type(host::uti::kPlainText).value_or(""), c.pasted ? expected : "mine");
  }
}

}  // namespace
}  // namespace quillon::parser

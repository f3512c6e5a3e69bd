#include "parser/report_templates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/env.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"

namespace quillon::parser {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const ReportTemplate& pgcl() {
  const auto& list = report_templates_builtin();
  EXPECT_EQ(list.size(), 1u);
  return list.at(0);
}

// The normal sentences of the built-in rules 4 to 11.
const std::vector<std::string> kNormal = {
    "Cuerpos vertebrales de altura normal.",          "No hay listesis.",
    "Discos intervertebrales de altura normal.",      "No hay una protrusión discal focal.",
    "Articulaciones facetarias de morfología normal.", "Neuroforámenes de amplitud normal.",
    "No hay raquiestenosis.",                         "Partes blandas prevertebrales sin alteraciones."};

std::vector<std::string> normal_with(size_t at, std::vector<std::string> replace, size_t count = 1) {
  std::vector<std::string> out(kNormal.begin(), kNormal.begin() + at);
  out.insert(out.end(), replace.begin(), replace.end());
  out.insert(out.end(), kNormal.begin() + at + count, kNormal.end());
  return out;
}

struct ApplyCase {
  const char* name;
  std::string dictated;
  std::vector<std::string> hallazgos;
  std::vector<std::string> acute;
  std::vector<std::string> unmatched;
};

class BuiltinApply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(BuiltinApply, Findings) {
  const ApplyCase& c = GetParam();
  TemplateParseResult r = report_template_apply(c.dictated, pgcl());
  EXPECT_EQ(r.hallazgos, c.hallazgos);
  EXPECT_EQ(r.acute_findings, c.acute);
  EXPECT_EQ(r.unmatched_user_text, c.unmatched);
  EXPECT_EQ(r.impresion, "Examen sin signos de una fractura reciente de la columna lumbar.");
}

std::vector<std::string> with_front(std::string first, std::vector<std::string> rest) {
  rest.insert(rest.begin(), std::move(first));
  return rest;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BuiltinApply,
    ::testing::Values(
        ApplyCase{"empty", "", kNormal, {}, {}},
        ApplyCase{"fracture_fires_three_and_four",
                  "  Fractura del cuerpo de L2.  \r\n",
                  with_front("Fractura del cuerpo de L2.",
                             normal_with(0, {"Restantes cuerpos vertebrales de altura normal."})),
                  {"fractura"},
                  {}},
        ApplyCase{"literal_template_sentence_with_own_negador", "No hay una protrusión discal focal.",
                  normal_with(3, {}), {}, {}},
        ApplyCase{"literal_normal_sentence_not_repeated", "cuerpos vertebrales de altura NORMAL.", kNormal, {}, {}},
        ApplyCase{"finding_in_its_rule_place_unmatched_last", "Quiste renal izquierdo.\n\nHernia L4-L5.",
                  [] {
                    auto v = normal_with(3, {"Hernia L4-L5."});
                    v.push_back("Quiste renal izquierdo.");
                    return v;
                  }(),
                  {},
                  {"Quiste renal izquierdo."}},
        ApplyCase{"punctuation_only_line", "---\n...", kNormal, {}, {}},
        ApplyCase{"letter_case_ignored", "FRACTURA", with_front("FRACTURA", kNormal), {"fractura"}, {}},
        ApplyCase{"accents_not_ignored", "fractúra",
                  [] {
                    auto v = kNormal;
                    v.push_back("fractúra");
                    return v;
                  }(),
                  {},
                  {"fractúra"}},
        ApplyCase{"groups_pattern_description", "Disminución de altura del cuerpo de L1.",
                  with_front("Disminución de altura del cuerpo de L1.",
                             normal_with(0, {"Restantes cuerpos vertebrales de altura normal."})),
                  {"disminución de altura + cuerpo"},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NegadorMatch, FirstPatternAndFirstWordOfEachGroupDescribe) {
  const auto& rule4 = pgcl().content.at(3).negadores;
  EXPECT_EQ(negador_match("fractura del cuerpo", rule4), "fractura + cuerpo");
  EXPECT_EQ(negador_match("VÉRTEBRA PLANA", rule4), "vértebra + plana");
  EXPECT_EQ(negador_match("espondilodiscitis con fractura del cuerpo", rule4), "espondilodiscitis");
  EXPECT_EQ(negador_match("fxx de platillos", rule4), "fx + platillo");  // plain substrings
  EXPECT_EQ(negador_match("fractura", rule4), std::nullopt);
  EXPECT_EQ(negador_match("anything", {NegadorPattern::of_alternatives({})}), std::nullopt);
  EXPECT_EQ(negador_match("anything", {NegadorPattern::of_alternatives({{}})}), std::nullopt);
  EXPECT_EQ(negador_match("anything", {NegadorPattern::of_groups({})}), std::nullopt);
}

ReportTemplate user_template(std::vector<TemplateItem> content) {
  ReportTemplate t;
  t.snippet = "t";
  t.name = "T";
  t.content = std::move(content);
  t.impresion = "I.";
  return t;
}

TEST(TemplateApply, ExcludedRuleKeepsSentenceFreeAndAbsolutePatternsWriteTheAlternative) {
  TemplateItem excluded{"Riñón normal.", {NegadorPattern::of_word("quiste")}, "Alt.", {}, "agudo",
                        std::vector<std::string>{"POSTQUIRÚRGICO"}, {}};
  TemplateItem catches{"Sin quistes.", {NegadorPattern::of_word("Quiste")}, {}, {}, {}, {}, {}};
  TemplateItem absolute{"", {NegadorPattern::of_word("lesión")}, "Hay lesiones.", {}, {}, {},
                        std::vector<NegadorPattern>{NegadorPattern::of_groups({{"múltiples"}, {"lesiones"}})}};
  TemplateItem absolute_missing{"", {NegadorPattern::of_word("lesión")}, "Nunca.", {}, {}, {},
                                std::vector<NegadorPattern>{NegadorPattern::of_word("ausente")}};
  auto t = user_template({excluded, catches, absolute, absolute_missing});
  auto r = report_template_apply("Quiste simple.\nEstado postquirúrgico.\nLesión única.\nMúltiples lesiones.", t);
  EXPECT_THAT(r.hallazgos, ElementsAre("Riñón normal.", "Quiste simple.", "Lesión única.", "Hay lesiones.",
                                       "Estado postquirúrgico.", "Múltiples lesiones."));
  EXPECT_TRUE(r.acute_findings.empty());
  EXPECT_THAT(r.unmatched_user_text, ElementsAre("Estado postquirúrgico.", "Múltiples lesiones."));

  // Without content every sentence passes through as unmatched text.
  auto empty = report_template_apply("Uno.\nDos.", user_template({}));
  EXPECT_THAT(empty.hallazgos, ElementsAre("Uno.", "Dos."));
  EXPECT_THAT(empty.unmatched_user_text, ElementsAre("Uno.", "Dos."));
}

TEST(TemplateFormat, PatternsAndOptionalKeysAreWrittenBackAsRead) {
  const std::string text = R"({
  "snippet": "rx",
  "name": "Rx",
  "composed_title": [],
  "content": [
    {
      "frase": "A.",
      "negadores": [
        "palabra",
        [
          [
            "a",
            "b"
          ],
          [
            "c"
          ]
        ],
        [
          [
            [
              "x"
            ],
            [
              "y"
            ]
          ]
        ],
        []
      ],
      "frase_alternativa": "B.",
      "relevance_val": -5,
      "es_agudo": "agudo",
      "excluidores": [
        "no"
      ],
      "negadores_absolutos": [
        "z"
      ]
    },
    {
      "frase": "",
      "negadores": []
    }
  ],
  "impresion": "Nada."
})";
  auto t = report_template_from_text(text);
  ASSERT_TRUE(t) << t.error();
  const auto& n = t.value().content[0].negadores;
  ASSERT_EQ(n.size(), 4u);
  EXPECT_EQ(n[0].form, NegadorPattern::Form::Word);
  EXPECT_EQ(n[1].form, NegadorPattern::Form::Groups);
  EXPECT_EQ(n[2].form, NegadorPattern::Form::Alternatives);
  EXPECT_EQ(n[3].form, NegadorPattern::Form::Alternatives);
  EXPECT_EQ(t.value().content[0].relevance_val, -5);
  EXPECT_EQ(report_template_to_text(t.value()), text);
  // The built-in template survives its own round trip.
  auto again = report_template_from_text(report_template_to_text(pgcl()));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again.value(), pgcl());
}

TEST(TemplateFormat, RefusesWhatDoesNotFit) {
  struct Bad {
    std::string text;
    std::string error;
  };
  const std::string head = R"({"snippet":"s","name":"n","impresion":"i","content":[{"frase":"f","negadores":)";
  for (const Bad& b : std::vector<Bad>{
           {head + "[1]}]}", "data did not match any variant of untagged enum NegadorPattern at line 1 column"},
           {head + R"([["a", 1]]}]})", "data did not match any variant of untagged enum NegadorPattern"},
           {head + R"([[[[["a"]]]]]}]})", "data did not match any variant of untagged enum NegadorPattern"},
           {R"({"snippet":"s","name":"n","content":[]})", "missing field `impresion`"},
           {R"({"snippet":"s","snippet":"s","name":"n","content":[],"impresion":"i"})", "duplicate field `snippet`"},
           {R"({"snippet":"s","name":"n","content":[{"frase":"f"}],"impresion":"i"})", "missing field `negadores`"},
           {head + R"([], "relevance_val": 2147483648}]})", "expected i32"},
       }) {
    auto t = report_template_from_text(b.text);
    ASSERT_FALSE(t) << b.text;
    EXPECT_THAT(t.error(), HasSubstr(b.error)) << b.text;
  }
  // Unknown keys are ignored; null reads as absent.
  auto ok = report_template_from_text(
      R"({"x":1,"snippet":"s","name":"n","lugar":null,"content":[{"frase":"f","negadores":[],"es_agudo":null}],"impresion":"i"})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_FALSE(ok.value().lugar);
  EXPECT_FALSE(ok.value().content[0].es_agudo);
}

std::string template_text(const std::string& snippet, const std::string& name) {
  return R"({"snippet":")" + snippet + R"(","name":")" + name + R"(","content":[],"impresion":"i"})";
}

TEST(TemplatesLoad, BuiltinFirstThenUserFilesWithProblemsReported) {
  quillon::testing::TempDir tmp;
  const auto dir = tmp.path() / "data" / "templates";
  quillon::testing::ConsoleCapture console;
  auto first = report_templates_load(dir);  // creates the folder
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(first.value().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir));

  auto& env = core::env();
  ASSERT_TRUE(env.write_file_atomic(dir / "a_pgcl.json", template_text("pgcl", "Mine")));
  ASSERT_TRUE(env.write_file_atomic(dir / "b.json", template_text("same", "First")));
  ASSERT_TRUE(env.write_file_atomic(dir / "c.json", template_text("same", "Second")));
  ASSERT_TRUE(env.write_file_atomic(dir / "d.json", "{not json"));
  ASSERT_TRUE(env.write_file_atomic(dir / "e.JSON", template_text("upper", "Upper")));
  ASSERT_TRUE(env.write_file_atomic(dir / "f.json.bak", template_text("bak", "Bak")));
  std::filesystem::create_directory(dir / "g.json");
  console.clear();

  auto loaded = report_templates_load(dir);
  ASSERT_TRUE(loaded) << loaded.error();
  std::vector<std::string> names;
  for (const auto& t : loaded.value()) names.push_back(t.name);
  EXPECT_THAT(names, ElementsAre("CT Columna Lumbar", "First", "Second"));

  const std::string err = console.err();
  EXPECT_THAT(err, HasSubstr("[TemplateParser] Looking for templates in: \"" + dir.string() + "\"\n"));
  EXPECT_THAT(err, HasSubstr("[TemplateParser] Loaded 1 built-in templates\n"));
  EXPECT_THAT(err, HasSubstr("[TemplateParser] Skipping \"" + (dir / "a_pgcl.json").string() +
                                 "\" - built-in template with same snippet exists\n"));
  EXPECT_THAT(err, HasSubstr("[TemplateParser] Loaded template: First from \"" + (dir / "b.json").string() + "\"\n"));
  EXPECT_THAT(err, HasSubstr("[TemplateParser] Failed to parse \"" + (dir / "d.json").string() + "\": "));
  EXPECT_THAT(err, HasSubstr("[TemplateParser] Failed to read \"" + (dir / "g.json").string() + "\": "));
  EXPECT_THAT(err, HasSubstr("[TemplateParser] Total templates loaded: 3\n"));
  EXPECT_THAT(err, ::testing::Not(HasSubstr("e.JSON")));
}

TEST(TemplatesLoad, FolderThatCannotBeMadeIsTheOnlyError) {
  quillon::testing::TempDir tmp;
  ASSERT_TRUE(core::env().write_file_atomic(tmp.path() / "file", "x"));
  quillon::testing::ConsoleCapture console;
  auto r = report_templates_load(tmp.path() / "file" / "templates");
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), HasSubstr("Failed to create templates directory: "));
}

}  // namespace
}  // namespace quillon::parser

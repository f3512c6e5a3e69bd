// Report templates: the normal findings of one kind of examination as an
// ordered list of sentence rules, applied to a dictated text to produce the
// findings section of a report. One template is built in ("pgcl"); users add
// their own as JSON files in the templates folder of the data folder.
//
// Reading, writing, matching and application are pure functions; loading
// reads the folder through the environment. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "core/strict_json.h"

namespace quillon::parser {

// A pattern whose presence in a sentence contradicts a rule's normal
// sentence. Its JSON form has no tag: a string is a word, a list of lists of
// lists of strings a list of alternatives, a list of lists of strings a list
// of word groups (tried in that order).
struct NegadorPattern {
  enum class Form { Word, Alternatives, Groups };
  using Groups = std::vector<std::vector<std::string>>;
  Form form = Form::Word;
  std::string word;
  std::vector<Groups> alternatives;
  Groups groups;

  static NegadorPattern of_word(std::string w) { return {Form::Word, std::move(w), {}, {}}; }
  static NegadorPattern of_groups(Groups g) { return {Form::Groups, {}, {}, std::move(g)}; }
  static NegadorPattern of_alternatives(std::vector<Groups> a) { return {Form::Alternatives, {}, std::move(a), {}}; }
  bool operator==(const NegadorPattern&) const = default;
};

struct TemplateItem {
  std::string frase;
  std::vector<NegadorPattern> negadores;
  std::optional<std::string> frase_alternativa;
  std::optional<int32_t> relevance_val;
  std::optional<std::string> es_agudo;
  std::optional<std::vector<std::string>> excluidores;
  std::optional<std::vector<NegadorPattern>> negadores_absolutos;
  bool operator==(const TemplateItem&) const = default;
};

struct ReportTemplate {
  std::string snippet;
  std::string name;
  std::optional<std::string> lugar;
  std::vector<std::vector<std::string>> composed_title;
  std::vector<TemplateItem> content;
  std::string impresion;
  bool operator==(const ReportTemplate&) const = default;
};

struct TemplateParseResult {
  std::vector<std::string> hallazgos;
  std::string impresion;
  std::vector<std::string> acute_findings;
  std::vector<std::string> unmatched_user_text;
};

// Reading: from a parsed value (text form for files, value form for command
// arguments); errors carry the reader's message and index.
core::JsonResult<ReportTemplate> report_template_read(const core::JsonValue& v, core::JsonForm form);
// From JSON text; the error is the reader's text with its position.
core::Result<ReportTemplate> report_template_from_text(std::string_view text);
// The file form: pretty JSON, two spaces, keys in their fixed order.
std::string report_template_to_text(const ReportTemplate& t);
nlohmann::ordered_json to_json(const ReportTemplate& t);
nlohmann::ordered_json to_json(const TemplateParseResult& r);

// The built-in templates, in order ("pgcl" alone today).
const std::vector<ReportTemplate>& report_templates_builtin();
// The JSON text the built-in template is read from.
std::string_view report_template_pgcl_text();

// The templates folder: "templates" in the data folder.
std::filesystem::path report_templates_dir();
// The built-in templates, then the user templates of `dir` (files whose
// extension is exactly "json", in name order); a file that cannot be read or
// parsed, or that repeats a built-in snippet, is reported on standard error
// and left out. Fails only when the folder cannot be created.
core::Result<std::vector<ReportTemplate>> report_templates_load(const std::filesystem::path& dir);
core::Result<std::vector<ReportTemplate>> report_templates_load();

// The description of the first pattern that matches the text (lower-cased
// here, as are the pattern words), or none.
std::optional<std::string> negador_match(std::string_view text, const std::vector<NegadorPattern>& patterns);

// Applies a template to a dictated text.
TemplateParseResult report_template_apply(std::string_view dictated, const ReportTemplate& t);

}  // namespace quillon::parser

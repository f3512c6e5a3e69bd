#include "genius/genius_commands.h"

#include "genius/genius_edit.h"
#include "genius/parser/calc_formula.h"
#include "genius/parser/template_parser.h"

namespace quillon::genius {

namespace {

using OJson = nlohmann::ordered_json;

core::Result<OJson> one(core::Result<GeniusSnippet> r) {
  if (!r) return core::err(r.error());
  return genius_snippet_to_value(*r);
}

core::Result<OJson> one_folder(core::Result<SnippetFolder> r) {
  if (!r) return core::err(r.error());
  return snippets::snippet_folder_to_value(*r);
}

}  // namespace

core::Result<OJson> cmd_get_all_genius_snippets() {
  auto list = genius_snippets_snapshot();
  if (!list) return core::err("Lock error: " + list.error());
  OJson out = OJson::array();
  for (const auto& s : *list) out.push_back(genius_snippet_to_value(s));
  return out;
}

core::Result<OJson> cmd_get_genius_snippet(const std::string& id) {
  auto s = genius_snippet_get(id);
  if (!s) return core::err("Lock error: " + s.error());
  if (!*s) return OJson(nullptr);
  return genius_snippet_to_value(**s);
}

core::Result<OJson> cmd_create_genius_snippet(const GeniusSnippetCreate& req) { return one(genius_create(req)); }

core::Result<OJson> cmd_update_genius_snippet(const std::string& id, const GeniusSnippetUpdate& req) {
  return one(genius_update(id, req));
}

core::Result<OJson> cmd_get_genius_folders() {
  auto list = genius_folders_snapshot();
  if (!list) return core::err("Lock error: " + list.error());
  OJson out = OJson::array();
  for (const auto& f : *list) out.push_back(snippets::snippet_folder_to_value(f));
  return out;
}

core::Result<OJson> cmd_create_genius_folder(const snippets::SnippetFolderCreate& req) {
  return one_folder(genius_folder_create(req));
}

core::Result<OJson> cmd_update_genius_folder(const std::string& id, const snippets::SnippetFolderUpdate& req) {
  return one_folder(genius_folder_update(id, req));
}

OJson cmd_parse_genius_template(const std::string& text) {
  return parsed_template_to_value(genius_template_parse(text));
}

core::Result<std::string> cmd_evaluate_calc_formula(const std::string& formula,
                                                    const std::map<std::string, double>& variables,
                                                    uint8_t decimals) {
  return calc_formula_evaluate(formula, variables, decimals);
}

core::JsonResult<std::map<std::string, double>> calc_variables_from_json(const core::JsonValue& v) {
  if (!v.is_object()) return core::json_invalid_type(v, "a map");
  std::map<std::string, double> out;
  for (const auto& m : v.members) {
    auto d = core::json_f64(m.value);
    if (!d) return d.error();
    out[m.key] = *d;
  }
  return out;
}

core::JsonResult<uint8_t> decimals_from_json(const core::JsonValue& v) {
  auto n = core::json_unsigned(v, 255, "u8");
  if (!n) return n.error();
  return static_cast<uint8_t>(*n);
}

}  // namespace quillon::genius

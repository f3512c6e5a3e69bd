#include "parser/report_templates.h"

#include <algorithm>
#include <set>

#include "app/data_folder.h"
#include "core/console.h"
#include "core/env.h"
#include "core/json_read.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "parser/report_text.h"

namespace quillon::parser {

namespace {

using core::json_field;
using core::JsonForm;
using core::JsonStatus;
using core::JsonValue;
namespace jk = core::json_kinds;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;

constexpr std::string_view kNoVariant = "data did not match any variant of untagged enum NegadorPattern";

// The untagged pattern: the first of the three shapes the value fits.
struct NegadorKind {
  using type = NegadorPattern;
  using Groups = jk::List<jk::StrList>;
  using Alternatives = jk::List<Groups>;

  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) {
    if (v.is_string()) {
      out = NegadorPattern::of_word(v.text);
      return {};
    }
    if (v.is_array()) {
      std::vector<NegadorPattern::Groups> alternatives;
      if (Alternatives::read(alternatives, v, form)) {
        out = NegadorPattern::of_alternatives(std::move(alternatives));
        return {};
      }
      NegadorPattern::Groups groups;
      if (Groups::read(groups, v, form)) {
        out = NegadorPattern::of_groups(std::move(groups));
        return {};
      }
    }
    return core::JsonError{std::string(kNoVariant), core::json_judged_index(v)};
  }

  static void write(core::JsonSink& out, const type& p) {
    switch (p.form) {
      case NegadorPattern::Form::Word: out.string(p.word); break;
      case NegadorPattern::Form::Alternatives: Alternatives::write(out, p.alternatives); break;
      case NegadorPattern::Form::Groups: Groups::write(out, p.groups); break;
    }
  }
};

constexpr core::JsonField<TemplateItem> kItemFields[] = {
    json_field<&TemplateItem::frase>("frase", Required),
    json_field<&TemplateItem::negadores, jk::List<NegadorKind>>("negadores", Required),
    json_field<&TemplateItem::frase_alternativa>("frase_alternativa", Optional, Omitted),
    json_field<&TemplateItem::relevance_val, jk::Opt<jk::I32>>("relevance_val", Optional, Omitted),
    json_field<&TemplateItem::es_agudo>("es_agudo", Optional, Omitted),
    json_field<&TemplateItem::excluidores, jk::Opt<jk::StrList>>("excluidores", Optional, Omitted),
    json_field<&TemplateItem::negadores_absolutos, jk::Opt<jk::List<NegadorKind>>>("negadores_absolutos", Optional,
                                                                                      Omitted),
};
constexpr core::JsonRecordShape<TemplateItem> kItem{"struct TemplateItem", kItemFields};

constexpr core::JsonField<ReportTemplate> kTemplateFields[] = {
    json_field<&ReportTemplate::snippet>("snippet", Required),
    json_field<&ReportTemplate::name>("name", Required),
    json_field<&ReportTemplate::lugar>("lugar", Optional, Omitted),
    json_field<&ReportTemplate::composed_title, jk::List<jk::StrList>>("composed_title"),
    json_field<&ReportTemplate::content, jk::List<jk::Record<kItem>>>("content", Required),
    json_field<&ReportTemplate::impresion>("impresion", Required),
};
constexpr core::JsonRecordShape<ReportTemplate> kTemplate{"struct ReportTemplate", kTemplateFields};

// The CT of the lumbar spine, compiled in.
constexpr std::string_view kPgcl = R"json({
  "snippet": "pgcl",
  "name": "CT Columna Lumbar",
  "lugar": "columna lumbar",
  "composed_title": [["columna lumbar", "ct"], ["lumbar spine", "ct"]],
  "content": [
    {"frase": "", "negadores": ["comparación", "comparar"], "relevance_val": 120},
    {"frase": "", "negadores": ["espondilodiscitis"], "relevance_val": 110, "es_agudo": "agudo"},
    {"frase": "", "negadores": ["fractura", [["disminución de altura"], ["cuerpo"]]], "relevance_val": 100,
     "es_agudo": "agudo"},
    {"frase": "Cuerpos vertebrales de altura normal.",
     "negadores": ["espondilodiscitis", [
       [["fractura", "fracturas", "fx", "trazo", "estallido", "fragmento", "fragmentos"],
        ["cuerpo", "cuerpos", "vertebral", "vertebrales", "somatica", "somática", "muro", "muros", "platillo", "platillos"]],
       [["acuñamiento", "acuñamientos", "acuñada", "acuñado", "acuñadas", "acuñados"],
        ["cuerpo", "cuerpos", "vertebral", "vertebrales", "somatica", "somática", "anterior", "anteriores"]],
       [["aplastamiento", "aplastamientos", "aplastada", "aplastado", "aplastadas", "aplastados"],
        ["cuerpo", "cuerpos", "vertebral", "vertebrales", "somatica", "somática"]],
       [["colapso", "colapsos", "colapsado", "colapsada", "colapsados", "colapsadas"],
        ["cuerpo", "cuerpos", "vertebral", "vertebrales", "somatica", "somática"]],
       [["disminución", "disminucion", "perdida", "pérdida", "reducción", "reduccion"], ["altura"]],
       [["vertebra", "vértebra"], ["plana"]],
       [["deformidad", "deformidades"], ["concava", "cóncava", "biconcava", "bicóncava"]]
     ]],
     "frase_alternativa": "Restantes cuerpos vertebrales de altura normal.", "relevance_val": 50},
    {"frase": "No hay listesis.", "negadores": ["anterolistesis", "retrolistesis"], "relevance_val": 48},
    {"frase": "Discos intervertebrales de altura normal.",
     "negadores": ["discopatía", [["disminución de altura"], ["disco"]]], "relevance_val": 46},
    {"frase": "No hay una protrusión discal focal.", "negadores": ["hernia", "protrusión", "protrusiones"],
     "relevance_val": 44},
    {"frase": "Articulaciones facetarias de morfología normal.",
     "negadores": ["artrosis facetaria", "facetarios",
                   [["anquilosis", "fractura", "cambios degenerativos"], ["facetaria", "interapofisiaria", "facetario"]]],
     "relevance_val": 42},
    {"frase": "Neuroforámenes de amplitud normal.",
     "negadores": ["estenosis foraminal", [["disminución de amplitud"], ["neuroforamen"]]], "relevance_val": 40},
    {"frase": "No hay raquiestenosis.",
     "negadores": ["raquiestenosis", [["disminución de amplitud"], ["canal raquídeo"]]], "relevance_val": 38},
    {"frase": "Partes blandas prevertebrales sin alteraciones.", "negadores": [], "relevance_val": 30}
  ],
  "impresion": "Examen sin signos de una fractura reciente de la columna lumbar."
})json";

std::string quoted(const std::filesystem::path& p) { return core::json_quoted_text(p.string()); }

// "First string of each group that the text contains", joined; none when a
// group has none.
std::optional<std::string> groups_match(std::string_view text, const NegadorPattern::Groups& groups) {
  if (groups.empty()) return std::nullopt;
  std::string description;
  for (const auto& group : groups) {
    const std::string* found = nullptr;
    for (const auto& word : group)
      if (text.find(lower(word)) != std::string_view::npos) {
        found = &word;
        break;
      }
    if (!found) return std::nullopt;
    if (!description.empty()) description += " + ";
    description += *found;
  }
  return description;
}

}  // namespace

core::JsonResult<ReportTemplate> report_template_read(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kTemplate);
}

core::Result<ReportTemplate> report_template_from_text(std::string_view text) {
  auto value = core::parse_json(text, JsonForm::Text);
  if (!value) return core::err(core::json_error_text(value.error(), text));
  auto t = report_template_read(value.value(), JsonForm::Text);
  if (!t) return core::err(core::json_error_text(t.error(), text));
  return std::move(t).value();
}

std::string report_template_to_text(const ReportTemplate& t) {
  std::string text;
  core::JsonWriter w(text, /*pretty=*/true);
  core::json_write_record<kTemplate>(w, t);
  return text;
}

nlohmann::ordered_json to_json(const ReportTemplate& t) { return core::json_record_ordered_value(kTemplate, t); }

nlohmann::ordered_json to_json(const TemplateParseResult& r) {
  nlohmann::ordered_json j;
  j["hallazgos"] = r.hallazgos;
  j["impresion"] = r.impresion;
  j["acute_findings"] = r.acute_findings;
  j["unmatched_user_text"] = r.unmatched_user_text;
  return j;
}

std::string_view report_template_pgcl_text() { return kPgcl; }

const std::vector<ReportTemplate>& report_templates_builtin() {
  static const std::vector<ReportTemplate> builtin = [] {
    std::vector<ReportTemplate> list;
    if (auto t = report_template_from_text(kPgcl)) list.push_back(std::move(t).value());
    return list;
  }();
  return builtin;
}

std::filesystem::path report_templates_dir() { return app::app_data_dir() / "templates"; }

core::Result<std::vector<ReportTemplate>> report_templates_load(const std::filesystem::path& dir) {
  core::print_err("[TemplateParser] Looking for templates in: {}", quoted(dir));
  std::vector<ReportTemplate> list = report_templates_builtin();
  if (list.empty()) core::print_err("[TemplateParser] Failed to parse built-in CT Columna Lumbar template");
  std::set<std::string> builtin;
  for (const auto& t : list) builtin.insert(t.snippet);
  core::print_err("[TemplateParser] Loaded {} built-in templates", list.size());

  auto& env = core::env();
  auto info = env.stat(dir);
  if (!info || !info.value().exists) {
    if (auto made = env.create_dirs(dir, core::kPrivateDirMode); !made)
      return core::err("Failed to create templates directory: " + made.error());
  }
  auto entries = env.list_dir(dir);
  if (entries) {
    auto names = std::move(entries).value();
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& entry : names) {
      std::filesystem::path path = dir / entry.name;
      if (path.extension() != ".json") continue;
      auto text = env.read_file(path);
      if (!text) {
        core::print_err("[TemplateParser] Failed to read {}: {}", quoted(path), text.error());
        continue;
      }
      auto t = report_template_from_text(text.value());
      if (!t) {
        core::print_err("[TemplateParser] Failed to parse {}: {}", quoted(path), t.error());
        continue;
      }
      if (builtin.contains(t.value().snippet)) {
        core::print_err("[TemplateParser] Skipping {} - built-in template with same snippet exists", quoted(path));
        continue;
      }
      core::print_err("[TemplateParser] Loaded template: {} from {}", t.value().name, quoted(path));
      list.push_back(std::move(t).value());
    }
  }
  core::print_err("[TemplateParser] Total templates loaded: {}", list.size());
  return list;
}

core::Result<std::vector<ReportTemplate>> report_templates_load() { return report_templates_load(report_templates_dir()); }

std::optional<std::string> negador_match(std::string_view text, const std::vector<NegadorPattern>& patterns) {
  const std::string lowered = lower(text);
  for (const auto& p : patterns) {
    switch (p.form) {
      case NegadorPattern::Form::Word:
        if (lowered.find(lower(p.word)) != std::string::npos) return p.word;
        break;
      case NegadorPattern::Form::Groups:
        if (auto d = groups_match(lowered, p.groups)) return d;
        break;
      case NegadorPattern::Form::Alternatives:
        for (const auto& alternative : p.alternatives)
          if (auto d = groups_match(lowered, alternative)) return d;
        break;
    }
  }
  return std::nullopt;
}

TemplateParseResult report_template_apply(std::string_view dictated, const ReportTemplate& t) {
  std::vector<std::string> sentences;
  for (std::string_view line : split_lines(dictated)) {
    std::string_view s = trim(line);
    if (!s.empty()) sentences.emplace_back(s);
  }
  std::vector<std::string> lowered;
  lowered.reserve(sentences.size());
  for (const auto& s : sentences) lowered.push_back(lower(s));
  const std::string whole = lower(dictated);

  std::set<std::string> template_sentences;
  for (const auto& item : t.content) {
    template_sentences.insert(lower(item.frase));
    if (item.frase_alternativa) template_sentences.insert(lower(*item.frase_alternativa));
  }
  std::vector<bool> used(sentences.size(), false);
  for (size_t i = 0; i < sentences.size(); ++i) used[i] = template_sentences.contains(lowered[i]);

  TemplateParseResult r;
  r.impresion = t.impresion;
  for (const auto& item : t.content) {
    std::vector<size_t> hits;
    std::optional<std::string> description;
    for (size_t i = 0; i < sentences.size(); ++i) {
      auto d = negador_match(lowered[i], item.negadores);
      if (!d) continue;
      hits.push_back(i);
      if (!description) description = std::move(d);
    }
    if (hits.empty()) {
      if (!item.frase.empty()) r.hallazgos.push_back(item.frase);
      continue;
    }
    bool excluded = false;
    if (item.excluidores)
      for (const auto& word : *item.excluidores)
        if (whole.find(lower(word)) != std::string::npos) {
          excluded = true;
          break;
        }
    if (excluded) {
      if (!item.frase.empty()) r.hallazgos.push_back(item.frase);
      continue;
    }
    if (item.es_agudo) r.acute_findings.push_back(*description);
    const std::string frase = lower(item.frase);
    const std::optional<std::string> alternativa =
        item.frase_alternativa ? std::optional(lower(*item.frase_alternativa)) : std::nullopt;
    for (size_t i : hits) {
      if (used[i]) continue;
      used[i] = true;
      if (lowered[i] != frase && lowered[i] != alternativa) r.hallazgos.push_back(sentences[i]);
    }
    if (item.frase_alternativa) {
      bool absolute = item.negadores_absolutos && negador_match(whole, *item.negadores_absolutos).has_value();
      if (!item.frase.empty() || absolute) r.hallazgos.push_back(*item.frase_alternativa);
    }
  }
  for (size_t i = 0; i < sentences.size(); ++i) {
    if (used[i] || !has_alphanumeric(sentences[i]) || template_sentences.contains(lowered[i])) continue;
    r.hallazgos.push_back(sentences[i]);
    r.unmatched_user_text.push_back(sentences[i]);
  }
  return r;
}

}  // namespace quillon::parser

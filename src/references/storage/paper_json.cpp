#include "references/storage/paper_json.h"

#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::references {

using core::JsonForm;
using core::JsonResult;
using core::JsonSink;
using core::JsonStatus;
using core::JsonValue;

namespace {

void opt_member(JsonSink& out, std::string_view key, const std::optional<std::string>& v) {
  if (!v) return;
  out.key(key);
  out.string(*v);
}

void string_list(JsonSink& out, const std::vector<std::string>& list) {
  out.begin_array();
  for (const auto& s : list) out.string(s);
  out.end_array();
}

template <class T, class W>
std::string compact(const T& value, W write) {
  std::string text;
  core::JsonWriter w(text, false);
  write(w, value);
  return text;
}

template <class T, class W>
std::string compact_list(const std::vector<T>& items, W write) {
  std::string text;
  core::JsonWriter w(text, false);
  w.begin_array();
  for (const auto& item : items) write(w, item);
  w.end_array();
  return text;
}

template <class E, size_t N>
JsonResult<E> enum_from_json(const JsonValue& v, const std::array<std::string_view, N>& texts) {
  if (!v.is_string()) return core::json_invalid_type(v, "variant identifier");
  for (size_t i = 0; i < N; ++i)
    if (texts[i] == v.text) return static_cast<E>(i);
  return core::json_unknown_variant(v.text, texts, core::json_judged_index(v));
}

}  // namespace

void write_author(JsonSink& out, const Author& a) {
  out.begin_object();
  out.member("given", a.given);
  out.member("family", a.family);
  opt_member(out, "orcid", a.orcid);
  out.end_object();
}

void write_citation_ref(JsonSink& out, const CitationRef& r) {
  out.begin_object();
  opt_member(out, "doi", r.doi);
  opt_member(out, "rawText", r.rawText);
  out.end_object();
}

void write_paper(JsonSink& out, const Paper& p) {
  out.begin_object();
  out.member("id", p.id);
  opt_member(out, "sha256", p.sha256);
  opt_member(out, "filePath", p.filePath);
  out.member("title", p.title);
  out.key("authors");
  out.begin_array();
  for (const auto& a : p.authors) write_author(out, a);
  out.end_array();
  opt_member(out, "journal", p.journal);
  if (p.year) {
    out.key("year");
    out.sint(*p.year);
  }
  opt_member(out, "volume", p.volume);
  opt_member(out, "issue", p.issue);
  opt_member(out, "pages", p.pages);
  opt_member(out, "doi", p.doi);
  opt_member(out, "abstract", p.abstract);
  opt_member(out, "bodyMarkdown", p.bodyMarkdown);
  out.key("tags");
  string_list(out, p.tags);
  opt_member(out, "folderId", p.folderId);
  out.key("references");
  out.begin_array();
  for (const auto& r : p.references) write_citation_ref(out, r);
  out.end_array();
  out.member("ocrStatus", enum_text(p.ocrStatus));
  out.member("crossrefStatus", enum_text(p.crossrefStatus));
  out.member("kind", enum_text(p.kind));
  out.key("addedAt");
  out.sint(p.addedAt);
  out.key("updatedAt");
  out.sint(p.updatedAt);
  out.end_object();
}

void write_folder(JsonSink& out, const ReferenceFolder& f) {
  out.begin_object();
  out.member("id", f.id);
  out.member("name", f.name);
  opt_member(out, "parentId", f.parentId);
  opt_member(out, "color", f.color);
  out.key("sortOrder");
  out.sint(f.sortOrder);
  out.key("createdAt");
  out.sint(f.createdAt);
  out.key("updatedAt");
  out.sint(f.updatedAt);
  out.end_object();
}

std::string paper_json_text(const Paper& p) { return compact(p, write_paper); }
std::string papers_json_text(const std::vector<Paper>& papers) { return compact_list(papers, write_paper); }
std::string folder_json_text(const ReferenceFolder& f) { return compact(f, write_folder); }
std::string folders_json_text(const std::vector<ReferenceFolder>& folders) {
  return compact_list(folders, write_folder);
}

std::string authors_to_json(const std::vector<Author>& authors) { return compact_list(authors, write_author); }

std::vector<Author> authors_from_stored(std::string_view text) {
  auto doc = core::parse_json(text, JsonForm::Text);
  if (!doc || !doc->is_array()) return {};
  auto authors = authors_from_json(*doc, JsonForm::Text);
  if (!authors) return {};
  return std::move(authors).value();
}

JsonResult<Author> author_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"given", "family", "orcid"};
  static const core::JsonRecordShape kShape{"struct Author", kFields, 0};
  Author out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(out.given, core::json_string(f));
      case 1: return core::json_store(out.family, core::json_string(f));
      default: return core::json_store(out.orcid, core::json_opt_string(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<std::vector<Author>> authors_from_json(const JsonValue& v, JsonForm form) {
  return json_list_of<Author>(v, form, [form](const JsonValue& x) { return author_from_json(x, form); });
}

JsonResult<CitationRef> citation_ref_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"doi", "rawText"};
  static const core::JsonRecordShape kShape{"struct CitationRef", kFields, 0};
  CitationRef out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    if (i == 0) return core::json_store(out.doi, core::json_opt_string(f));
    return core::json_store(out.rawText, core::json_opt_string(f));
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<std::vector<CitationRef>> citation_refs_from_json(const JsonValue& v, JsonForm form) {
  return json_list_of<CitationRef>(v, form, [form](const JsonValue& x) { return citation_ref_from_json(x, form); });
}

JsonResult<OcrStatus> ocr_status_from_json(const JsonValue& v) {
  return enum_from_json<OcrStatus>(v, kOcrStatusTexts);
}
JsonResult<CrossrefStatus> crossref_status_from_json(const JsonValue& v) {
  return enum_from_json<CrossrefStatus>(v, kCrossrefStatusTexts);
}
JsonResult<PaperKind> paper_kind_from_json(const JsonValue& v) {
  return enum_from_json<PaperKind>(v, kPaperKindTexts);
}

}  // namespace quillon::references

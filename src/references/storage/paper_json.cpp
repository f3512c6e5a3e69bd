#include "references/storage/paper_json.h"

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::references {

using core::JsonForm;
using core::JsonResult;
using core::JsonSink;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

constexpr core::JsonField<Author> kAuthorFields[] = {
    json_field<&Author::given>("given"),
    json_field<&Author::family>("family"),
    json_field<&Author::orcid>("orcid", Optional, Omitted),
};
constexpr core::JsonRecordShape<Author> kAuthor{"struct Author", kAuthorFields};

constexpr core::JsonField<CitationRef> kCitationRefFields[] = {
    json_field<&CitationRef::doi>("doi", Optional, Omitted),
    json_field<&CitationRef::rawText>("rawText", Optional, Omitted),
};
constexpr core::JsonRecordShape<CitationRef> kCitationRef{"struct CitationRef", kCitationRefFields};

// A paper as command results write it.
constexpr core::JsonField<Paper> kPaperFields[] = {
    json_field<&Paper::id>("id"),
    json_field<&Paper::sha256>("sha256", Optional, Omitted),
    json_field<&Paper::filePath>("filePath", Optional, Omitted),
    json_field<&Paper::title>("title"),
    json_field<&Paper::authors, jk::List<AuthorKind>>("authors"),
    json_field<&Paper::journal>("journal", Optional, Omitted),
    json_field<&Paper::year>("year", Optional, Omitted),
    json_field<&Paper::volume>("volume", Optional, Omitted),
    json_field<&Paper::issue>("issue", Optional, Omitted),
    json_field<&Paper::pages>("pages", Optional, Omitted),
    json_field<&Paper::doi>("doi", Optional, Omitted),
    json_field<&Paper::abstract>("abstract", Optional, Omitted),
    json_field<&Paper::bodyMarkdown>("bodyMarkdown", Optional, Omitted),
    json_field<&Paper::tags>("tags"),
    json_field<&Paper::folderId>("folderId", Optional, Omitted),
    json_field<&Paper::references, jk::List<CitationRefKind>>("references"),
    json_field<&Paper::ocrStatus, OcrStatusKind>("ocrStatus"),
    json_field<&Paper::crossrefStatus, CrossrefStatusKind>("crossrefStatus"),
    json_field<&Paper::kind, PaperKindKind>("kind"),
    json_field<&Paper::addedAt>("addedAt"),
    json_field<&Paper::updatedAt>("updatedAt"),
};
constexpr core::JsonRecordShape<Paper> kPaper{"struct Paper", kPaperFields};

constexpr core::JsonField<ReferenceFolder> kFolderFields[] = {
    json_field<&ReferenceFolder::id>("id"),
    json_field<&ReferenceFolder::name>("name"),
    json_field<&ReferenceFolder::parentId>("parentId", Optional, Omitted),
    json_field<&ReferenceFolder::color>("color", Optional, Omitted),
    json_field<&ReferenceFolder::sortOrder>("sortOrder"),
    json_field<&ReferenceFolder::createdAt>("createdAt"),
    json_field<&ReferenceFolder::updatedAt>("updatedAt"),
};
constexpr core::JsonRecordShape<ReferenceFolder> kFolder{"struct ReferenceFolder", kFolderFields};

template <class K>
std::string compact(const typename K::type& value) {
  std::string text;
  core::JsonWriter w(text, false);
  K::write(w, value);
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

void write_author(JsonSink& out, const Author& a) { core::json_write_record(out, kAuthor, a); }

void write_citation_ref(JsonSink& out, const CitationRef& r) { core::json_write_record(out, kCitationRef, r); }

void write_paper(JsonSink& out, const Paper& p) { core::json_write_record<kPaper>(out, p); }

void write_folder(JsonSink& out, const ReferenceFolder& f) { core::json_write_record(out, kFolder, f); }

std::string paper_json_text(const Paper& p) { return compact<jk::Record<kPaper>>(p); }
std::string papers_json_text(const std::vector<Paper>& papers) { return compact<jk::List<jk::Record<kPaper>>>(papers); }
std::string folder_json_text(const ReferenceFolder& f) { return compact<jk::Record<kFolder>>(f); }
std::string folders_json_text(const std::vector<ReferenceFolder>& folders) {
  return compact<jk::List<jk::Record<kFolder>>>(folders);
}

std::string authors_to_json(const std::vector<Author>& authors) { return compact<jk::List<AuthorKind>>(authors); }

std::vector<Author> authors_from_stored(std::string_view text) {
  auto doc = core::parse_json(text, JsonForm::Text);
  if (!doc || !doc->is_array()) return {};
  auto authors = core::json_read_as<jk::List<AuthorKind>>(*doc, JsonForm::Text);
  if (!authors) return {};
  return std::move(authors).value();
}

JsonResult<Author> author_from_json(const JsonValue& v, JsonForm form) { return core::json_read_new(v, form, kAuthor); }

JsonResult<CitationRef> citation_ref_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kCitationRef);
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

// The JSON forms of the library's records: `Paper` and `ReferenceFolder` as
// command results write them, `Author` and `CitationRef` inside them (and in
// the `authors_json` column), and the three enumerations as their texts.
//
// Writing: camelCase keys in declaration order; an optional field without a
// value is left out (never null); lists are always written, [] when empty;
// integers as integers.
//
// Reading (authors, cited works, enumerations; the synced documents build on
// these): keys in any order, unknown keys skipped, a repeated key refused
// ("duplicate field `k`"), a record also accepted as an array of its values
// in key order. `given` and `family` default to the empty text but refuse
// null; `orcid`, `doi` and `rawText` read null as absent. An enumeration text
// must match exactly ("unknown variant `x`, expected one of ...").
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json_kinds.h"
#include "core/json_read.h"
#include "core/json_sink.h"
#include "references/storage/paper.h"

namespace quillon::references {

void write_author(core::JsonSink& out, const Author& a);
void write_citation_ref(core::JsonSink& out, const CitationRef& r);
void write_paper(core::JsonSink& out, const Paper& p);
void write_folder(core::JsonSink& out, const ReferenceFolder& f);

// Compact JSON texts (command results).
std::string paper_json_text(const Paper& p);
std::string papers_json_text(const std::vector<Paper>& papers);
std::string folder_json_text(const ReferenceFolder& f);
std::string folders_json_text(const std::vector<ReferenceFolder>& folders);

// The `authors_json` column: the compact JSON array of the authors.
std::string authors_to_json(const std::vector<Author>& authors);
// The column read back leniently: any text that is not such an array (not
// JSON, an object, a bad author) gives no authors.
std::vector<Author> authors_from_stored(std::string_view text);

core::JsonResult<Author> author_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<CitationRef> citation_ref_from_json(const core::JsonValue& v, core::JsonForm form);

core::JsonResult<OcrStatus> ocr_status_from_json(const core::JsonValue& v);
core::JsonResult<CrossrefStatus> crossref_status_from_json(const core::JsonValue& v);
core::JsonResult<PaperKind> paper_kind_from_json(const core::JsonValue& v);

// Kinds of these values for the record tables of the library's documents
// (core/json_record.h).
using AuthorKind = core::json_kinds::Via<&author_from_json, &write_author>;
using CitationRefKind = core::json_kinds::Via<&citation_ref_from_json, &write_citation_ref>;

// An enumeration read by `Read` and written as its text.
template <class E, core::JsonResult<E> (*Read)(const core::JsonValue&)>
struct EnumTextKind {
  using type = E;
  static core::JsonStatus read(E& out, const core::JsonValue& v, core::JsonForm) { return core::json_store(out, Read(v)); }
  static void write(core::JsonSink& out, E value) { out.string(enum_text(value)); }
};
using OcrStatusKind = EnumTextKind<OcrStatus, &ocr_status_from_json>;
using CrossrefStatusKind = EnumTextKind<CrossrefStatus, &crossref_status_from_json>;
using PaperKindKind = EnumTextKind<PaperKind, &paper_kind_from_json>;

}  // namespace quillon::references

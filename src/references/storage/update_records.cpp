#include "references/storage/update_records.h"

#include <limits>

#include "core/json_record.h"
#include "core/utf8.h"
#include "references/storage/paper_json.h"

namespace quillon::references {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonArrayLength;
namespace jk = core::json_kinds;

namespace {

constexpr JsonForm kForm = JsonForm::Value;

// Null clears, a year sets: a non-negative integer that fits the signed
// 32-bit column (a larger one would make the paper unreadable).
struct YearPatch {
  using type = Nullable<int32_t>;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm) {
    if (v.is_null()) {
      out.emplace(std::nullopt);
      return {};
    }
    auto r = core::json_u32(v);
    if (!r) return std::move(r).take_error();
    if (*r > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
      return core::json_invalid_value(v, "a year that fits i32");
    out.emplace(static_cast<int32_t>(*r));
    return {};
  }
};

// An author given as a record or as a name text.
struct AuthorArg {
  using type = Author;
  static JsonStatus read(Author& out, const JsonValue& v, JsonForm form) {
    if (v.is_string()) {
      out = author_from_name(v.text);
      return {};
    }
    return core::json_store(out, author_from_json(v, form));
  }
};

constexpr jk::VariantName<PaperKind> kPaperKinds[] = {
    {kPaperKindTexts[0], PaperKind::Paper},   {kPaperKindTexts[1], PaperKind::Book},
    {kPaperKindTexts[2], PaperKind::Thesis},  {kPaperKindTexts[3], PaperKind::Report},
    {kPaperKindTexts[4], PaperKind::Slides},
};

using PatchText = jk::Patch<jk::Str>;

constexpr core::JsonField<PaperUpdate> kPaperUpdateFields[] = {
    json_field<&PaperUpdate::title>("title"),
    json_field<&PaperUpdate::authors, jk::Opt<jk::List<AuthorArg>>>("authors"),
    json_field<&PaperUpdate::journal, PatchText>("journal"),
    json_field<&PaperUpdate::year, YearPatch>("year"),
    json_field<&PaperUpdate::volume, PatchText>("volume"),
    json_field<&PaperUpdate::issue, PatchText>("issue"),
    json_field<&PaperUpdate::pages, PatchText>("pages"),
    json_field<&PaperUpdate::doi, PatchText>("doi"),
    json_field<&PaperUpdate::abstract, PatchText>("abstract"),
    json_field<&PaperUpdate::tags>("tags"),
    json_field<&PaperUpdate::folderId, PatchText>("folderId"),
    json_field<&PaperUpdate::kind, jk::Opt<jk::Variant<kPaperKinds>>>("kind"),
};
constexpr core::JsonRecordShape<PaperUpdate> kPaperUpdate{"struct PaperUpdate", kPaperUpdateFields, Full};

constexpr core::JsonField<ReferenceFolderCreate> kFolderCreateFields[] = {
    json_field<&ReferenceFolderCreate::name>("name", Required),
    json_field<&ReferenceFolderCreate::parentId>("parentId"),
    json_field<&ReferenceFolderCreate::color>("color"),
};
constexpr core::JsonRecordShape<ReferenceFolderCreate> kFolderCreate{"struct ReferenceFolderCreate",
                                                                     kFolderCreateFields, Full};

constexpr core::JsonField<ReferenceFolderUpdate> kFolderUpdateFields[] = {
    json_field<&ReferenceFolderUpdate::name>("name"),
    json_field<&ReferenceFolderUpdate::parentId, PatchText>("parentId"),
    json_field<&ReferenceFolderUpdate::color, PatchText>("color"),
    json_field<&ReferenceFolderUpdate::sortOrder>("sortOrder"),
};
constexpr core::JsonRecordShape<ReferenceFolderUpdate> kFolderUpdate{"struct ReferenceFolderUpdate",
                                                                     kFolderUpdateFields, Full};

}  // namespace

Author author_from_name(std::string_view name) {
  size_t begin = 0, end = name.size();
  while (begin < end) {
    size_t n = core::utf8_space_at(name, begin);
    if (!n) break;
    begin += n;
  }
  // The last run of white space inside the trimmed text splits it.
  size_t run_begin = std::string_view::npos, run_end = 0, content_end = begin;
  for (size_t i = begin; i < end;) {
    size_t n = core::utf8_space_at(name, i);
    if (n) {
      size_t start = i;
      while (i < end && (n = core::utf8_space_at(name, i))) i += n;
      if (i < end) {
        run_begin = start;
        run_end = i;
      }
    } else {
      ++i;
      content_end = i;
    }
  }
  Author a;
  if (run_begin == std::string_view::npos) {
    a.family = std::string(name.substr(begin, content_end - begin));
  } else {
    a.given = std::string(name.substr(begin, run_begin - begin));
    a.family = std::string(name.substr(run_end, content_end - run_end));
  }
  return a;
}

JsonResult<PaperUpdate> paper_update_from_json(const JsonValue& v) { return core::json_read_new(v, kForm, kPaperUpdate); }

JsonResult<ReferenceFolderCreate> reference_folder_create_from_json(const JsonValue& v) {
  return core::json_read_new(v, kForm, kFolderCreate);
}

JsonResult<ReferenceFolderUpdate> reference_folder_update_from_json(const JsonValue& v) {
  return core::json_read_new(v, kForm, kFolderUpdate);
}

}  // namespace quillon::references

#include "references/storage/update_records.h"

#include <limits>

#include "core/utf8.h"
#include "references/storage/paper_json.h"

namespace quillon::references {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;

namespace {

constexpr JsonForm kForm = JsonForm::Value;

// Null or a text: absent / a value.
JsonStatus store_text(std::optional<std::string>& out, const JsonValue& f) {
  return core::json_store(out, core::json_opt_string(f));
}

// Null clears, a text sets.
JsonStatus store_nullable_text(Nullable<std::string>& out, const JsonValue& f) {
  auto r = core::json_opt_string(f);
  if (!r) return std::move(r).take_error();
  out = std::move(*r);
  return {};
}

JsonStatus store_year(Nullable<int32_t>& out, const JsonValue& f) {
  if (f.is_null()) {
    out = std::optional<int32_t>{};
    return {};
  }
  auto r = core::json_u32(f);
  if (!r) return std::move(r).take_error();
  // The column is read back as a signed 32-bit year; a larger one would make
  // the paper unreadable.
  if (*r > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
    return core::json_invalid_value(f, "a year that fits i32");
  out = std::optional<int32_t>{static_cast<int32_t>(*r)};
  return {};
}

JsonResult<Author> author_arg(const JsonValue& v) {
  if (v.is_string()) return author_from_name(v.text);
  return author_from_json(v, kForm);
}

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

JsonResult<PaperUpdate> paper_update_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"title", "authors", "journal", "year",     "volume",  "issue",
                                                 "pages", "doi",     "abstract", "tags",    "folderId", "kind"};
  static const core::JsonRecordShape kShape{"struct PaperUpdate", kFields, 0};
  PaperUpdate out;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return store_text(out.title, f);
      case 1:
        if (f.is_null()) return {};
        return core::json_store_opt(out.authors, json_list_of<Author>(f, kForm, author_arg));
      case 2: return store_nullable_text(out.journal, f);
      case 3: return store_year(out.year, f);
      case 4: return store_nullable_text(out.volume, f);
      case 5: return store_nullable_text(out.issue, f);
      case 6: return store_nullable_text(out.pages, f);
      case 7: return store_nullable_text(out.doi, f);
      case 8: return store_nullable_text(out.abstract, f);
      case 9:
        if (f.is_null()) return {};
        return core::json_store_opt(out.tags, core::json_string_list(f, kForm));
      case 10: return store_nullable_text(out.folderId, f);
      default:
        if (f.is_null()) return {};
        return core::json_store_opt(out.kind, paper_kind_from_json(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<ReferenceFolderCreate> reference_folder_create_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"name", "parentId", "color"};
  static const core::JsonRecordShape kShape{"struct ReferenceFolderCreate", kFields, 0b001};
  ReferenceFolderCreate out;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(out.name, core::json_string(f));
      case 1: return store_text(out.parentId, f);
      default: return store_text(out.color, f);
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<ReferenceFolderUpdate> reference_folder_update_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"name", "parentId", "color", "sortOrder"};
  static const core::JsonRecordShape kShape{"struct ReferenceFolderUpdate", kFields, 0};
  ReferenceFolderUpdate out;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return store_text(out.name, f);
      case 1: return store_nullable_text(out.parentId, f);
      case 2: return store_nullable_text(out.color, f);
      default:
        if (f.is_null()) return {};
        return core::json_store_opt(out.sortOrder, core::json_i32(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

}  // namespace quillon::references

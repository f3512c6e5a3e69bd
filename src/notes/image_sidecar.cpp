#include "notes/image_sidecar.h"

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::notes {

namespace {

namespace jk = core::json_kinds;
using enum core::JsonPresence;

constexpr core::JsonField<UploadedInfo> kUploadedFields[] = {
    core::json_field<&UploadedInfo::at>("at", Required),
    core::json_field<&UploadedInfo::bytes>("bytes", Required),
};
constexpr core::JsonRecordShape<UploadedInfo> kUploaded{"struct UploadedInfo", kUploadedFields};

// Image id -> UploadedInfo; a repeated id makes the map unreadable.
core::JsonResult<std::map<std::string, UploadedInfo>> read_uploaded(const core::JsonValue& v, core::JsonForm form) {
  if (!v.is_object()) return core::json_invalid_type(v, "a map");
  if (auto s = core::json_enter(v, form); !s) return std::move(s).take_error();
  std::map<std::string, UploadedInfo> out;
  for (const auto& m : v.members) {
    auto info = core::json_read_new(m.value, form, kUploaded);
    if (!info) return std::move(info).take_error();
    if (!out.emplace(m.key, std::move(*info)).second) return core::json_duplicate_field(m.key, m.key_end);
  }
  return out;
}

void write_uploaded(core::JsonSink& out, const std::map<std::string, UploadedInfo>& map) {
  out.begin_object();
  for (const auto& [id, info] : map) {
    out.key(id);
    core::json_write_record(out, kUploaded, info);
  }
  out.end_object();
}

constexpr core::JsonField<ImageSidecar> kSidecarFields[] = {
    core::json_field<&ImageSidecar::uploaded, jk::Via<read_uploaded, write_uploaded>>("uploaded"),
    core::json_field<&ImageSidecar::permanent_errors>("permanent_errors"),
    core::json_field<&ImageSidecar::last_gc_epoch_s>("last_gc_epoch_s"),
};
constexpr core::JsonRecordShape<ImageSidecar> kSidecar{"struct Sidecar", kSidecarFields};

}  // namespace

core::Result<ImageSidecar> image_sidecar_parse(std::string_view text) {
  auto doc = core::parse_json(text, core::JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  auto s = core::json_read_new(*doc, core::JsonForm::Text, kSidecar);
  if (!s) return core::err(core::json_error_text(s.error(), text));
  // A repeated image id in the refusals also makes the file unreadable.
  if (const auto* errs = doc->find("permanent_errors"); errs && errs->is_object() &&
                                                         errs->members.size() != s->permanent_errors.size()) {
    for (size_t i = 1; i < errs->members.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (errs->members[i].key == errs->members[j].key)
          return core::err(core::json_error_text(
              core::json_duplicate_field(errs->members[i].key, errs->members[i].key_end), text));
  }
  return std::move(*s);
}

std::string image_sidecar_text(const ImageSidecar& s) {
  std::string text;
  core::JsonWriter w(text, /*pretty=*/true);
  core::json_write_record(w, kSidecar, s);
  return text;
}

ImageSidecarStore& notes_images_sidecar() {
  static auto* store = new ImageSidecarStore(app::JsonFileSpec<ImageSidecar>{
      .file_name = std::string(kImageSidecarFile),
      .log_target = "notes/img-sync",
      .per_user = true,
      .parse = image_sidecar_parse,
      .serialize = image_sidecar_text,
      .encode = nullptr,
      .empty = nullptr,
      .after_load = nullptr,
      .stamp_owner = nullptr,
      .after_save = nullptr,
  });
  return *store;
}

void notes_images_sidecar_reset() { notes_images_sidecar().reset(); }

}  // namespace quillon::notes

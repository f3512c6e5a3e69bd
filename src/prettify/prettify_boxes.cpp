#include "prettify/prettify_boxes.h"

#include <algorithm>

#include "app/logger.h"
#include "core/json_record.h"
#include "core/strict_json.h"

namespace quillon::prettify {

namespace {

namespace jk = core::json_kinds;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;

constexpr core::JsonField<SavedBox> kBoxFields[] = {
    core::json_field<&SavedBox::exe>("exe", Required),
    core::json_field<&SavedBox::cls>("class", Required),
    core::json_field<&SavedBox::dx>("dx", Required),
    core::json_field<&SavedBox::dy>("dy", Required),
    core::json_field<&SavedBox::w>("w", Required),
    core::json_field<&SavedBox::h>("h", Required),
    core::json_field<&SavedBox::dpi>("dpi", Required),
    core::json_field<&SavedBox::updatedMs>("updatedMs", Required),
    core::json_field<&SavedBox::titleSig, jk::List<jk::U64>>("titleSig", Optional, Omitted),
    core::json_field<&SavedBox::abs, jk::Opt<jk::List<jk::I32>>>("abs", Optional, Omitted),
};
constexpr core::JsonRecordShape<SavedBox> kBox{"struct SavedBox", kBoxFields};

constexpr core::JsonField<BoxFile> kFileFields[] = {
    core::json_field<&BoxFile::version>("version", Required),
    core::json_field<&BoxFile::boxes, jk::List<jk::Record<kBox>>>("boxes"),
};
constexpr core::JsonRecordShape<BoxFile> kFile{"struct BoxFile", kFileFields};

}  // namespace

core::Result<BoxFile> box_file_parse(std::string_view text) {
  auto doc = core::parse_json(text, core::JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  BoxFile file;
  file.version = 0;
  if (auto st = core::json_read_record(*doc, core::JsonForm::Text, kFile, file); !st)
    return core::err(core::json_error_text(st.error(), text));
  if (file.version != 1) return core::err("unsupported version " + std::to_string(file.version));
  for (const auto& b : file.boxes)
    if (b.abs && b.abs->size() != 4) return core::err("abs must hold four integers");
  return file;
}

std::string box_file_text(const BoxFile& file) {
  std::string out;
  core::JsonWriter w(out, /*pretty=*/true);
  core::json_write_record(w, kFile, file);
  return out;
}

nlohmann::ordered_json saved_box_json(const SavedBox& box) { return core::json_record_ordered_value(kBox, box); }

app::JsonFileSpec<BoxFile> BoxStore::spec() {
  app::JsonFileSpec<BoxFile> s;
  s.file_name = kBoxesFile;
  s.log_target = "prettify";
  s.per_user = true;
  s.parse = [this](std::string_view text) -> core::Result<BoxFile> {
    auto f = box_file_parse(text);
    if (!f && !warned_.exchange(true))
      app::session_log_line(app::LogLevel::Warn, "prettify", "saved boxes file unreadable \u2014 starting empty");
    return f;
  };
  s.serialize = box_file_text;
  return s;
}

BoxStore::BoxStore() : store_(spec()) {}

std::vector<SavedBox> BoxStore::list() {
  std::vector<SavedBox> boxes = store_.snapshot()->boxes;
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const SavedBox& a, const SavedBox& b) { return a.updatedMs > b.updatedMs; });
  return boxes;
}

core::Result<bool> BoxStore::clear(const std::string& exe, const std::string& cls) {
  auto w = store_.write();
  auto& boxes = w.data().boxes;
  const size_t before = boxes.size();
  std::erase_if(boxes, [&](const SavedBox& b) { return b.exe == exe && b.cls == cls; });
  if (boxes.size() == before) {
    w.discard();
    return false;
  }
  w.data().version = 1;
  if (auto st = store_.save(std::move(w)); !st) {
    app::session_log_line(app::LogLevel::Error, "prettify", "saved boxes write failed: " + st.error());
    // The file still holds the box: so does the store.
    (void)store_.reload();
    return core::err(st.error());
  }
  app::session_log_line(app::LogLevel::Info, "prettify", "box cleared: exe=" + exe + " class=" + cls);
  return true;
}

BoxStore& prettify_boxes_cell() {
  static BoxStore* cell = new BoxStore();
  return *cell;
}

}  // namespace quillon::prettify

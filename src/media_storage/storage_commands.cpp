#include "media_storage/storage_commands.h"

#include "app/data_folder.h"
#include "core/env.h"
#include "core/json_record.h"
#include "core/utf8.h"
#include "media_storage/media_folders.h"
#include "notes/images.h"
#include "references/storage/storage_dir.h"
#include "settings/store/settings_store.h"

namespace quillon::media_storage {

namespace fs = std::filesystem;

namespace {

using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

constexpr core::JsonField<MediaSubdirInfo> kSubdirFields[] = {
    json_field<&MediaSubdirInfo::path>("path", Required),
    json_field<&MediaSubdirInfo::count>("count", Required),
    json_field<&MediaSubdirInfo::sizeBytes>("sizeBytes", Required),
    json_field<&MediaSubdirInfo::reachable>("reachable", Required),
};
constexpr core::JsonRecordShape<MediaSubdirInfo> kSubdir{"struct MediaSubdirInfo", kSubdirFields};

constexpr core::JsonField<MediaStorageInfo> kInfoFields[] = {
    json_field<&MediaStorageInfo::rootPath>("rootPath", Required),
    json_field<&MediaStorageInfo::isCustom>("isCustom", Required),
    json_field<&MediaStorageInfo::defaultRoot>("defaultRoot", Required),
    json_field<&MediaStorageInfo::references, jk::Record<kSubdir>>("references", Required),
    json_field<&MediaStorageInfo::notesImages, jk::Record<kSubdir>>("notesImages", Required),
    json_field<&MediaStorageInfo::writable>("writable", Required),
    json_field<&MediaStorageInfo::legacyLayout>("legacyLayout", Required),
};
constexpr core::JsonRecordShape<MediaStorageInfo> kInfo{"struct MediaStorageInfo", kInfoFields};

constexpr core::JsonField<MediaPathTest> kTestFields[] = {
    json_field<&MediaPathTest::writable>("writable", Required),
    json_field<&MediaPathTest::error>("error", Optional, Omitted),
    json_field<&MediaPathTest::existingReferences>("existingReferences", Required),
    json_field<&MediaPathTest::existingNotesImages>("existingNotesImages", Required),
    json_field<&MediaPathTest::existingSizeBytes>("existingSizeBytes", Required),
};
constexpr core::JsonRecordShape<MediaPathTest> kTest{"struct MediaPathTest", kTestFields};

std::string display_path(const fs::path& p) { return core::utf8_lossy(p.string()); }

MediaSubdirInfo subdir_info(const fs::path& dir) {
  MediaDirUsage usage = media_dir_usage(dir);
  return {display_path(dir), usage.count, usage.size_bytes, core::env().is_dir(dir)};
}

MediaPathTest refused(std::string error) {
  MediaPathTest t;
  t.error = std::move(error);
  return t;
}

}  // namespace

nlohmann::ordered_json media_storage_info_value(const MediaStorageInfo& info) {
  return core::json_record_ordered_value(kInfo, info);
}

nlohmann::ordered_json media_path_test_value(const MediaPathTest& test) {
  return core::json_record_ordered_value(kTest, test);
}

core::Result<MediaStorageInfo> media_get_storage_info() {
  auto s = settings::settings_snapshot();
  if (!s) return std::move(s).take_error();
  const auto media = references::storage_path_setting((*s)->mediaStoragePath);
  const auto legacy = references::storage_path_setting((*s)->referencesStoragePath);

  const fs::path papers = media_default_papers_dir();
  const fs::path default_root = papers.has_parent_path() ? papers.parent_path() : papers;

  MediaStorageInfo info;
  info.defaultRoot = display_path(default_root);
  info.rootPath = media ? display_path(*media) : info.defaultRoot;
  info.isCustom = media.has_value();
  info.references = subdir_info(references::references_storage_dir());
  info.notesImages = subdir_info(notes::notes_images_dir());
  info.writable = !media || media_write_probe(*media).ok();
  info.legacyLayout = !media && legacy.has_value();
  return info;
}

MediaPathTest media_test_storage_path(const std::string& path) {
  const auto trimmed = references::storage_path_setting(path);
  if (!trimmed) return refused("Path is empty");
  const fs::path dir(*trimmed);
  if (auto made = core::env().create_dirs(dir, core::kPrivateDirMode); !made)
    return refused("Cannot create folder: " + made.error());
  if (auto probe = media_write_probe(dir); !probe) return refused(probe.error());
  const MediaDirUsage refs = media_dir_usage(dir / kReferencesSubdir);
  const MediaDirUsage images = media_dir_usage(dir / kNotesImagesSubdir);
  MediaPathTest t;
  t.writable = true;
  t.existingReferences = refs.count;
  t.existingNotesImages = images.count;
  t.existingSizeBytes = refs.size_bytes + images.size_bytes;
  return t;
}

core::Status media_clear_storage_path() {
  auto s = settings::settings_current();
  if (!s) return std::move(s).take_error();
  s->mediaStoragePath.reset();
  s->referencesStoragePath.reset();
  if (auto committed = settings::settings_commit(std::move(*s)); !committed) return std::move(committed).take_error();
  return {};
}

core::Result<nlohmann::ordered_json> cmd_media_get_storage_info() {
  auto info = media_get_storage_info();
  if (!info) return std::move(info).take_error();
  return media_storage_info_value(*info);
}

nlohmann::ordered_json cmd_media_test_storage_path(const std::string& path) {
  return media_path_test_value(media_test_storage_path(path));
}

}  // namespace quillon::media_storage

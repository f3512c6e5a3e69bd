#include "settings/store/settings_file.h"

#include "core/json_writer.h"
#include "settings/settings_read.h"
#include "settings/settings_write.h"
#include "sync/sync_record_change.h"

namespace quillon::settings {

namespace {

core::Result<std::optional<SettingsFile>> parse(std::string_view text) {
  auto record = settings_from_json_bytes(text);
  if (!record) return core::err(record.error());
  auto map = nlohmann::json::parse(text, nullptr, false);
  if (map.is_discarded()) map = nullptr;
  return std::optional<SettingsFile>(SettingsFile{std::move(map), std::move(*record)});
}

std::string serialize(const std::optional<SettingsFile>& file) {
  std::string text;
  if (!file) return text;
  if (file->map.is_object()) return core::json_write(file->map, true);
  settings_serialize(file->record, text);
  return text;
}

}  // namespace

SettingsFileStore& settings_file_store() {
  static auto* s = new SettingsFileStore({
      .file_name = "settings.json",
      .log_target = "settings",
      .per_user = true,
      .parse = parse,
      .serialize = serialize,
      .empty = {},
      .after_load = {},
      .stamp_owner = {},
      .after_save = [] { sync::sync_record_change(sync::SyncFileType::Settings); },
  });
  return *s;
}

}  // namespace quillon::settings

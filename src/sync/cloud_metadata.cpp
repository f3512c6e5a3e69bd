#include "sync/cloud_metadata.h"

#include <algorithm>
#include <set>

#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::sync {

namespace {

constexpr std::array<std::string_view, kSyncFileTypeCount> kMembers = {
    "snippetsUpdatedAt",
    "geniusUpdatedAt",
    "unprotectedPasswordsUpdatedAt",
    "vaultUpdatedAt",
    "vaultConfigUpdatedAt",
    "templatesUpdatedAt",
    "settingsUpdatedAt",
    "workspaceProfilesUpdatedAt",
    "quicklaunchAppsUpdatedAt",
    "monitorProfilesUpdatedAt",
    "focusProfilesUpdatedAt",
    "mouseMenuUpdatedAt",
    "notesUpdatedAt",
    "empoweredAltProfilesUpdatedAt",
    "keyboardLayersUpdatedAt",
    "chordsUpdatedAt",
    "didivovuvHotswapsUpdatedAt",
    "chainsUpdatedAt",
    "autorunUpdatedAt",
    "mouseGesturesUpdatedAt",
    "osSettingsUpdatedAt",
    "papersUpdatedAt",
    "referenceFoldersUpdatedAt",
};

std::string at(std::string_view text, const core::JsonValue& v) {
  return core::json_position_suffix(text, v.end);
}

core::Result<std::string> read_text(std::string_view doc, const core::JsonValue& v, std::string_view what) {
  if (!v.is_string()) return core::err("invalid type: expected " + std::string(what) + at(doc, v));
  return v.text;
}

}  // namespace

CloudSyncMetadata sync_metadata_default() { return {}; }

std::string_view sync_metadata_member(SyncFileType kind) { return kMembers[static_cast<size_t>(kind)]; }

std::optional<std::string> sync_metadata_updated_at(const CloudSyncMetadata& m, SyncFileType kind) {
  return m.updated_at[static_cast<size_t>(kind)];
}

void sync_metadata_set_updated_at(CloudSyncMetadata& m, SyncFileType kind, std::optional<std::string> time) {
  m.updated_at[static_cast<size_t>(kind)] = std::move(time);
}

core::Result<CloudSyncMetadata> sync_metadata_from_json_str(std::string_view text) {
  auto parsed = core::parse_json(text, core::JsonForm::Text);
  if (!parsed) return core::err(core::json_error_text(parsed.error(), text));
  const core::JsonValue& doc = *parsed;
  if (!doc.is_object()) return core::err("invalid type: expected struct CloudSyncMetadata" + at(text, doc));
  CloudSyncMetadata m;
  std::set<std::string> seen;
  bool has_version = false, has_devices = false;
  for (const auto& member : doc.members) {
    const auto& key = member.key;
    const auto& v = member.value;
    const bool known = key == "version" || key == "lastDeviceSync" || key == "zcContainers" || key == "profiles" ||
                       std::find(kMembers.begin(), kMembers.end(), key) != kMembers.end();
    if (!known) continue;
    if (!seen.insert(key).second)
      return core::err("duplicate field `" + key + "`" + core::json_position_suffix(text, member.key_end));
    if (key == "version") {
      if (v.kind != core::JsonValue::Kind::Unsigned || v.uint > UINT32_MAX)
        return core::err("invalid type: expected u32" + at(text, v));
      m.version = static_cast<uint32_t>(v.uint);
      has_version = true;
    } else if (key == "lastDeviceSync") {
      if (!v.is_object()) return core::err("invalid type: expected a map" + at(text, v));
      for (const auto& d : v.members) {
        auto t = read_text(text, d.value, "a string");
        if (!t) return std::move(t).take_error();
        m.last_device_sync[d.key] = *t;
      }
      has_devices = true;
    } else if (key == "zcContainers") {
      if (v.is_null()) continue;
      if (!v.is_array()) return core::err("invalid type: expected a sequence" + at(text, v));
      for (const auto& item : v.items) {
        auto t = read_text(text, item, "a string");
        if (!t) return std::move(t).take_error();
        m.zc_containers.push_back(*t);
      }
    } else if (key == "profiles") {
      if (v.is_null()) continue;
      if (!v.is_object()) return core::err("invalid type: expected a map" + at(text, v));
      std::map<std::string, nlohmann::json> profiles;
      for (const auto& p : v.members) profiles[p.key] = core::to_nlohmann(p.value);
      m.profiles = std::move(profiles);
    } else {
      size_t i = std::find(kMembers.begin(), kMembers.end(), key) - kMembers.begin();
      if (v.is_null()) continue;
      auto t = read_text(text, v, "a string");
      if (!t) return std::move(t).take_error();
      m.updated_at[i] = *t;
    }
  }
  if (!has_version) return core::err("missing field `version`" + at(text, doc));
  if (!has_devices) return core::err("missing field `lastDeviceSync`" + at(text, doc));
  return m;
}

std::string sync_metadata_to_json_str(const CloudSyncMetadata& m) {
  std::string out;
  core::JsonWriter w(out, true);
  w.begin_object();
  w.key("version");
  w.uint(m.version);
  for (size_t i = 0; i < kMembers.size(); ++i) {
    if (!m.updated_at[i]) continue;
    w.key(kMembers[i]);
    w.string(*m.updated_at[i]);
  }
  w.key("lastDeviceSync");
  w.begin_object();
  for (const auto& [device, time] : m.last_device_sync) {
    w.key(device);
    w.string(time);
  }
  w.end_object();
  if (!m.zc_containers.empty()) {
    w.key("zcContainers");
    w.begin_array();
    for (const auto& name : m.zc_containers) w.string(name);
    w.end_array();
  }
  if (m.profiles) {
    w.key("profiles");
    w.begin_object();
    for (const auto& [name, value] : *m.profiles) {
      w.key(name);
      w.value(value);
    }
    w.end_object();
  }
  w.end_object();
  return out;
}

nlohmann::json sync_metadata_json_value(const CloudSyncMetadata& m) {
  return nlohmann::json::parse(sync_metadata_to_json_str(m));
}

bool sync_metadata_has_cloud_vault(const CloudSyncMetadata& m) {
  return sync_metadata_updated_at(m, SyncFileType::Vault) || sync_metadata_updated_at(m, SyncFileType::VaultConfig);
}

bool zc_container_listed(SyncFileType kind, const std::vector<std::string>& list) {
  return std::find(list.begin(), list.end(), sync_file_type_name(kind)) != list.end();
}

}  // namespace quillon::sync

#include "settings/store/os_settings_store.h"

#include <array>
#include <memory>
#include <mutex>

#include "app/logger.h"
#include "core/json_writer.h"
#include "settings/os_specific_keys.h"
#include "settings/settings_read.h"
#include "settings/settings_write.h"
#include "sync/sync_record_change.h"

namespace quillon::settings {

using app::LogLevel;

namespace {

constexpr std::string_view kTarget = "os-settings";

std::mutex g_store_init_mu;
std::unique_ptr<OsSettingsStore> g_store;

std::mutex g_file_side_mu;
std::optional<nlohmann::json> g_file_side;

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The seed of the "macos" item from the values settings.json holds.
nlohmann::json seed_from(const nlohmann::json& file_side) {
  nlohmann::json seed = nlohmann::json::object();
  for (auto key : OS_SPECIFIC_KEYS) {
    const std::string k(key);
    const nlohmann::json& v = file_side.contains(k) ? file_side.at(k) : nlohmann::json();
    if (key == "windowRules" || key == "ignoredWindows") {
      seed[k] = nlohmann::json::array();
    } else if (key == "mediaStoragePath" || key == "referencesStoragePath") {
      seed[k] = nullptr;
    } else if (key == "autoStart") {
      seed[k] = false;
    } else if (ends_with(key, "Shortcut") && v.is_string()) {
      seed[k] = os_shortcut_normalize(v.get<std::string>());
    } else {
      seed[k] = v;
    }
  }
  return seed;
}

OsSettingsItem* find_item(OsSettingsData& d) {
  for (auto& item : d.items)
    if (item.id == kOsItemId) return &item;
  return nullptr;
}

}  // namespace

std::optional<nlohmann::json> settings_to_json_map(const Settings& s) {
  nlohmann::json v = settings_to_json_value(s);
  if (!v.is_object()) return std::nullopt;
  return v;
}

nlohmann::json os_settings_values_from_map(const nlohmann::json& map) {
  nlohmann::json out = nlohmann::json::object();
  for (auto key : OS_SPECIFIC_KEYS) {
    const std::string k(key);
    auto it = map.find(k);
    out[k] = it != map.end() ? *it : nlohmann::json();
  }
  return out;
}

bool settings_modifier_name_in_list(std::string_view text, std::span<const std::string_view> names) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (auto name : names) {
    if (name.size() != text.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = lower(text[i]) == lower(name[i]);
    if (same) return true;
  }
  return false;
}

std::string os_shortcut_normalize(std::string_view shortcut) {
  static constexpr std::array<std::string_view, 5> kCmdLike = {"meta", "super", "cmd", "command", "win"};
  static constexpr std::array<std::string_view, 2> kCtrl = {"ctrl", "control"};
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t plus = shortcut.find('+', start);
    parts.push_back(shortcut.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  for (auto p : parts)
    if (settings_modifier_name_in_list(p, kCmdLike)) return std::string(shortcut);
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '+';
    out += settings_modifier_name_in_list(parts[i], kCtrl) ? std::string_view("Cmd") : parts[i];
  }
  return out;
}

core::Result<OsSettingsData> os_settings_load() { return os_settings_store().file.load_file(); }

core::Status os_settings_save(const OsSettingsData& data) {
  auto& store = os_settings_store();
  auto w = store.file.write();
  w.data() = data;
  return store.file.save(std::move(w));
}

OsSettingsStore& os_settings_store() {
  std::lock_guard g(g_store_init_mu);
  if (!g_store) {
    g_store = std::unique_ptr<OsSettingsStore>(new OsSettingsStore{app::JsonFileStore<OsSettingsData>({
        .file_name = "os_settings.json",
        .log_target = std::string(kTarget),
        .per_user = true,
        .parse = [](std::string_view text) { return os_settings_data_from_json_bytes(text); },
        .serialize =
            [](const OsSettingsData& d) {
              std::string text;
              core::JsonWriter w(text, true);
              os_settings_data_serialize(d, w);
              return text;
            },
        .empty = {},
        .after_load = {},
        .stamp_owner = [](OsSettingsData& d, const std::string& user) { d.ownerId = user; },
        .after_save = [] { sync::sync_record_change(sync::SyncFileType::OsSettings); },
    })});
  }
  return *g_store;
}

OsSettingsData os_settings_store_copy() { return *os_settings_store().file.snapshot(); }

core::Status os_settings_reload() {
  auto& store = os_settings_store();
  // The bad copy is kept for the user; memory keeps what it had and the next
  // save writes it.
  if (auto r = store.file.reload(app::JsonFileStore<OsSettingsData>::Unreadable::SetAside); !r) {
    store.write_failed.store(true);
    return core::err("Failed to reload os settings: " + r.error());
  }
  store.write_failed.store(false);
  return {};
}

void file_side_os_values_set(nlohmann::json values) {
  std::lock_guard g(g_file_side_mu);
  g_file_side = std::move(values);
}

std::optional<nlohmann::json> file_side_os_values_get() {
  std::lock_guard g(g_file_side_mu);
  return g_file_side;
}

void settings_apply_os_overlay(Settings& s, OverlaySeeding seeding) {
  auto map = settings_to_json_map(s);
  if (!map) return;
  nlohmann::json values;
  auto& store = os_settings_store();
  if (seeding == OverlaySeeding::Allowed) {
    nlohmann::json file_side = os_settings_values_from_map(*map);
    file_side_os_values_set(file_side);
    auto w = store.file.write();
    nlohmann::json seed = seed_from(file_side);
    OsSettingsItem* item = find_item(w.data());
    const char* action = nullptr;
    if (!item) {
      w.data().items.push_back({std::string(kOsItemId), std::string(kOsSeedDate), seed, true});
      item = &w.data().items.back();
      action = "seeded";
    } else if (item->seeded && item->values != seed) {
      item->values = seed;
      action = "re-seeded";
    }
    values = item->values;
    if (!action) {
      w.release();
    } else {
      if (store.file.stands_in()) {
        w.release();  // the set-aside file is replaced at the next commit
      } else if (auto saved = store.file.save(std::move(w)); !saved) {
        store.write_failed.store(true);
        app::session_log_line(LogLevel::Error, kTarget, "seed save failed: " + saved.error());
      } else {
        store.write_failed.store(false);
      }
      app::session_log_line(LogLevel::Info, kTarget,
                            std::string(action) + " '" + std::string(kOsItemId) + "' from the Windows view");
    }
  } else {
    auto snap = store.file.snapshot();
    const OsSettingsItem* item = nullptr;
    for (const auto& it : snap->items)
      if (it.id == kOsItemId) item = &it;
    if (!item) return;
    values = item->values;
  }
  for (auto key : OS_SPECIFIC_KEYS) {
    const std::string k(key);
    auto it = values.find(k);
    if (it != values.end() && !it->is_null())
      (*map)[k] = *it;
    else
      map->erase(k);
  }
  auto rebuilt = settings_from_json_value(*map);
  if (!rebuilt) {
    app::session_log_line(LogLevel::Error, kTarget,
                          "overlay for '" + std::string(kOsItemId) + "' skipped: " + rebuilt.error());
    return;
  }
  s = std::move(rebuilt).value();
}

void os_settings_reset_for_testing() {
  {
    std::lock_guard g(g_store_init_mu);
    g_store.reset();
  }
  std::lock_guard g(g_file_side_mu);
  g_file_side.reset();
}

}  // namespace quillon::settings

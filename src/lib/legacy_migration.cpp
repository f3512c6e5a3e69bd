#include "lib/legacy_migration.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/console.h"
#include "core/env.h"
#include "app/data_folder.h"
#include "core/clock.h"
#include "lib/profiles_config.h"
#include "settings/settings.h"
#include "settings/settings_read.h"
#include "settings/settings_write.h"

namespace quillon::lib {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

void say(const std::string& line) { core::print_err("[Migration] {}", line); }

std::string qtext(const std::string& s) { return json(s).dump(); }

std::string debug_list(const std::vector<std::string>& ids) {
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ", ";
    out += qtext(ids[i]);
  }
  return out + "]";
}

bool plain_component(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

enum class Read { Missing, Ok };

// Reads a JSON file. Missing: Read::Missing. Unreadable or not JSON: an error.
core::Result<std::pair<Read, json>> read_json_file(const fs::path& p) {
  auto text = core::env().read_file_if_exists(p);
  if (!text) return core::err("Failed to read " + p.string() + ": " + text.error());
  if (!*text) return std::pair{Read::Missing, json()};
  auto j = json::parse(**text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return core::err("Failed to parse " + p.string() + ": not valid JSON");
  return std::pair{Read::Ok, std::move(j)};
}

// Entries keyed by id: the first stays unless a later one has a greater updatedAt.
struct Merged {
  std::vector<std::string> order;
  std::map<std::string, json> by_id;

  void add(const json& entry) {
    std::string id = entry["id"].get<std::string>();
    auto it = by_id.find(id);
    if (it == by_id.end()) {
      order.push_back(id);
      by_id.emplace(id, entry);
      return;
    }
    std::string a = it->second.value("updatedAt", std::string());
    std::string b = entry.value("updatedAt", std::string());
    if (b > a) it->second = entry;
  }
  json list() const {
    json arr = json::array();
    for (const auto& id : order) arr.push_back(by_id.at(id));
    return arr;
  }
};

// A store file's entry list: an array of objects with a string "id".
core::Status check_entries(const json& doc, const char* key, const fs::path& p) {
  if (!doc.is_object() || !doc.contains(key) || !doc[key].is_array())
    return core::err("Failed to parse " + p.string() + ": missing field `" + key + "`");
  for (const auto& e : doc[key])
    if (!e.is_object() || !e.contains("id") || !e["id"].is_string() ||
        (e.contains("updatedAt") && !e["updatedAt"].is_string()))
      return core::err("Failed to parse " + p.string() + ": an entry of `" + key + "` has no text `id`");
  if (doc.contains("ownerId") && !doc["ownerId"].is_null() && !doc["ownerId"].is_string())
    return core::err("Failed to parse " + p.string() + ": `ownerId` is not a text");
  return core::ok_status();
}

struct Store {
  const char* file;
  const char* key;
  const char* label;  // for the serialise/write error texts
  Merged merged;
  json root_extra = json::object();  // the root file's other members (its folders)
};

std::string utc_stamp() {
  auto now = std::chrono::time_point_cast<std::chrono::seconds>(core::clock().utc_now());
  return fmt::format("{:%Y%m%dT%H%M%SZ}", now);
}

std::string tombstone_id(const json& t) {
  if (t.is_string()) return t.get<std::string>();
  if (t.is_object() && t.contains("id") && t["id"].is_string()) return t["id"].get<std::string>();
  return "";
}

}  // namespace

fs::path profiles_json_path() { return app::app_data_dir() / "profiles.json"; }
fs::path profiles_dir_path(const std::string& profile_id) { return app::app_data_dir() / "profiles" / profile_id; }
fs::path mouse_speed_baseline_path() { return app::app_data_dir() / "mouse_speed_baseline.txt"; }

bool profiles_migration_needed() {
  auto text = core::env().read_file_if_exists(profiles_json_path());
  if (!text || !*text) return false;
  auto cfg = profiles_config_from_json_bytes(**text);
  return cfg && !cfg->profiles.empty();
}

core::Result<MigrationReport> profiles_migrate_to_single_user() {
  say("Starting migration from profiles to single-user data");
  fs::path data = app::app_data_dir();

  // profiles.json
  auto profiles_text = core::env().read_file_if_exists(profiles_json_path());
  if (!profiles_text) return core::err("Failed to read profiles.json: " + profiles_text.error());
  if (!*profiles_text) return core::err("No profiles.json found");
  auto cfg = profiles_config_from_json_bytes(**profiles_text);
  if (!cfg) return core::err("Failed to parse profiles.json: " + cfg.error());
  std::vector<std::string> profiles = std::move(cfg->profiles);
  std::optional<std::string> current = std::move(cfg->currentProfile);
  if (profiles.empty()) return core::err("No profiles to migrate");
  say(fmt::format("Found {} profiles to migrate: {}", profiles.size(), debug_list(profiles)));
  say("Current profile: " + (current ? "Some(" + qtext(*current) + ")" : std::string("None")));

  Store stores[] = {{"snippets.json", "snippets", "snippets", {}, json::object()},
                    {"genius_snippets.json", "snippets", "genius snippets", {}, json::object()},
                    {"unprotected_passwords.json", "passwords", "passwords", {}, json::object()},
                    {"templates.json", "templates", "templates", {}, json::object()}};
  std::optional<json> merged_settings;  // a settings value, already checked
  json owner_id = nullptr;
  bool owner_set = false;
  std::optional<std::string> vault_source;
  std::set<std::string> tombstones;

  // Reads one store file of one folder into the merge. `root`: the data
  // folder's own file, whose settings, owner and folders stand.
  auto take = [&](Store& s, const fs::path& file, bool root) -> core::Status {
    auto r = read_json_file(file);
    if (!r) return core::err(r.error());
    if (r->first == Read::Missing) return core::ok_status();
    const json& doc = r->second;
    if (auto st = check_entries(doc, s.key, file); !st) return st;
    if (&s == &stores[0]) {
      if (!doc.contains("settings")) return core::err("Failed to parse " + file.string() + ": missing field `settings`");
      auto settings = settings::settings_from_json_bytes(doc["settings"].dump());
      if (!settings) return core::err("Failed to parse " + file.string() + ": " + settings.error());
      if (!merged_settings) merged_settings = settings::settings_to_json_value(*settings);
      if (!owner_set && doc.contains("ownerId") && doc["ownerId"].is_string()) {
        owner_id = doc["ownerId"];
        owner_set = true;
      }
    } else if (root && doc.contains("ownerId") && doc["ownerId"].is_string() && !owner_set) {
      owner_id = doc["ownerId"];
      owner_set = true;
    }
    if (root)
      for (const auto& [k, v] : doc.items())
        if (k != s.key && k != "settings" && k != "ownerId") s.root_extra[k] = v;
    for (const auto& e : doc[s.key]) s.merged.add(e);
    return core::ok_status();
  };

  // The data folder's own files come first: what is there already stays.
  for (auto& s : stores)
    if (auto st = take(s, data / s.file, true); !st) return std::move(st).take_error();
  auto root_tomb = read_json_file(data / "tombstones.json");
  if (!root_tomb) return core::err(root_tomb.error());

  std::vector<std::string> taken;
  for (const auto& id : profiles) {
    if (!plain_component(id)) {
      say("Refusing profile id " + qtext(id) + ": not a plain folder name, skipping");
      continue;
    }
    fs::path dir = profiles_dir_path(id);
    if (!core::env().is_dir(dir)) {
      say("Profile directory not found: " + qtext(dir.string()) + ", skipping");
      continue;
    }
    say("Processing profile: " + id);
    for (auto& s : stores)
      if (auto st = take(s, dir / s.file, false); !st) return std::move(st).take_error();
    if (current && *current == id && core::env().exists(dir / "vault_config.json")) vault_source = id;
    auto t = read_json_file(dir / "tombstones.json");
    if (!t) return core::err(t.error());
    if (t->first == Read::Ok) {
      const json& doc = t->second;
      if (!doc.is_object() || !doc.contains("tombstones") || !doc["tombstones"].is_array())
        return core::err("Failed to parse " + (dir / "tombstones.json").string() + ": missing field `tombstones`");
      for (const auto& x : doc["tombstones"])
        if (x.is_string()) tombstones.insert(x.get<std::string>());
    }
    taken.push_back(id);
  }

  say("Writing merged data to root config directory");
  MigrationReport report;
  report.profiles = profiles;
  size_t* totals[] = {&report.total_snippets, &report.total_genius, &report.total_passwords, &report.total_templates};
  for (size_t i = 0; i < 4; ++i) {
    Store& s = stores[i];
    ojson doc;
    doc[s.key] = s.merged.list();
    if (i == 0) doc["settings"] = merged_settings ? *merged_settings : settings::settings_to_json_value(settings::Settings{});
    if (i == 0 || i == 1)
      doc["folders"] = s.root_extra.contains("folders") ? s.root_extra["folders"] : json::array();
    for (const auto& [k, v] : s.root_extra.items())
      if (k != "folders") doc[k] = v;
    doc["ownerId"] = owner_id;
    std::string text;
    try {
      text = doc.dump(2);
    } catch (const std::exception& e) {
      return core::err(std::string("Failed to serialize ") + s.label + ": " + e.what());
    }
    if (auto st = core::env().write_file_atomic(data / s.file, text); !st)
      return core::err(std::string("Failed to write ") + s.file + ": " + st.error());
    *totals[i] = s.merged.order.size();
  }

  if (vault_source) {
    fs::path dir = profiles_dir_path(*vault_source);
    if (core::env().exists(data / "vault_config.json")) {
      say("Kept the existing vault; the vault of profile " + *vault_source + " stays in the moved profiles folder");
    } else {
      for (const char* f : {"vault_config.json", "vault.json"}) {
        if (!core::env().exists(dir / f)) continue;
        auto bytes = core::env().read_file(dir / f);
        if (!bytes) return core::err(std::string("Failed to copy ") + f + ": " + bytes.error());
        if (auto st = core::env().write_file_atomic(data / f, *bytes); !st)
          return core::err(std::string("Failed to copy ") + f + ": " + st.error());
      }
      report.vault_migrated = true;
      say("Migrated vault from profile: " + *vault_source);
    }
  } else {
    say("No vault to migrate (current profile has no vault)");
  }

  if (!tombstones.empty()) {
    json list = json::array();
    std::set<std::string> present;
    if (root_tomb->first == Read::Ok && root_tomb->second.is_object() && root_tomb->second.contains("tombstones") &&
        root_tomb->second["tombstones"].is_array()) {
      for (const auto& t : root_tomb->second["tombstones"]) {
        list.push_back(t);
        present.insert(tombstone_id(t));
      }
    }
    for (const auto& id : tombstones)
      if (!present.count(id)) list.push_back(id);
    json doc = root_tomb->first == Read::Ok && root_tomb->second.is_object() ? root_tomb->second : json::object();
    doc["tombstones"] = list;
    std::string text;
    try {
      text = doc.dump(2);
    } catch (const std::exception& e) {
      return core::err(std::string("Failed to serialize tombstones: ") + e.what());
    }
    if (auto st = core::env().write_file_atomic(data / "tombstones.json", text); !st)
      return core::err("Failed to write tombstones.json: " + st.error());
  }

  // The old layout is kept aside, not deleted.
  std::string stamp = utc_stamp();
  if (core::env().exists(data / "profiles")) {
    fs::path aside = data / ("profiles.migrated-" + stamp);
    if (auto st = core::env().rename(data / "profiles", aside); !st)
      return core::err("Failed to move profiles directory aside: " + st.error());
    say("Moved profiles directory aside to " + aside.filename().string());
  }
  if (core::env().exists(profiles_json_path())) {
    fs::path aside = data / ("profiles.json.migrated-" + stamp);
    if (auto st = core::env().rename(profiles_json_path(), aside); !st)
      return core::err("Failed to move profiles.json aside: " + st.error());
    say("Moved profiles.json aside to " + aside.filename().string());
  }
  if (core::env().exists(data / "sync_cache.json")) {
    (void)core::env().remove_file(data / "sync_cache.json");
    say("Cleared sync cache");
  }

  say("Migration complete!");
  say(fmt::format("Total snippets: {}", report.total_snippets));
  say(fmt::format("Total genius snippets: {}", report.total_genius));
  say(fmt::format("Total passwords: {}", report.total_passwords));
  say(fmt::format("Total templates: {}", report.total_templates));
  say(fmt::format("Vault migrated: {}", report.vault_migrated));
  return report;
}

}  // namespace quillon::lib

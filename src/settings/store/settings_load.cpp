#include "settings/store/settings_load.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "core/env.h"
#include "core/json_record.h"
#include "crypto/uuid.h"
#include "settings/settings_read.h"
#include "settings/store/os_settings_store.h"
#include "settings/store/settings_file.h"
#include "settings/store/settings_paths.h"
#include "settings/store/settings_save.h"
#include "sync/utc_stamp.h"

namespace quillon::settings {

namespace fs = std::filesystem;

namespace {

void force_flags_off(Settings& s) {
  s.rememberEnabled = false;
  s.wordsAloudEnabled = false;
  s.autoPrettifyEnabled = false;
}

// The top-level keys of the file as it was read (none unless an object).
class MapKeys final : public SettingsFileKeys {
 public:
  explicit MapKeys(const nlohmann::json& map) : map_(map) {}
  bool has(std::string_view key) const override { return map_.is_object() && map_.contains(std::string(key)); }

 private:
  const nlohmann::json& map_;
};

bool migrate_profile(Settings& s) {
  if (!s.empoweredAltProfiles.empty()) return false;
  if (s.empoweredAltMappings.empty() && s.empoweredAltSuperchargedMappings.empty()) return false;
  EmpoweredAltProfile p;
  p.id = crypto::new_uuid_v4();
  p.name = "Default";
  p.mappings = std::move(s.empoweredAltMappings);
  p.superchargedMappings = std::move(s.empoweredAltSuperchargedMappings);
  p.updatedAt = sync::utc_stamp_now();
  s.empoweredAltMappings.clear();
  s.empoweredAltSuperchargedMappings.clear();
  s.empoweredAltActiveProfileId = p.id;
  s.empoweredAltProfiles.push_back(std::move(p));
  return true;
}

bool migrate_drag_trigger(Settings& s, const SettingsFileKeys& keys) {
  if (keys.has("didivovuvDragTrigger")) return false;
  const auto& g = s.didivovuvTriggerGesture;
  s.didivovuvDragTrigger = g == "backward_only"          ? "backward"
                           : g == "forward_only"         ? "forward"
                           : g == "empowered_mouse_only" ? "none"
                                                         : "all";
  s.didivovuvSmartEditorTrigger = "whole_line";
  return true;
}

bool migrate_no_caret_placement(Settings& s, const SettingsFileKeys& keys) {
  if (keys.has("popupNoCaretPlacement")) return false;
  s.popupNoCaretPlacement = s.popupRequireCaret ? "hide" : "mouse";
  return true;
}

bool migrate_capture_shortcut(Settings& s) {
  const auto& grab = s.empoweredPrettifyGrabShortcut;
  const auto& capture = s.empoweredPrettifyCaptureShortcut;
  if (!grab || grab->empty()) return false;
  if (capture && !capture->empty()) return false;
  s.empoweredPrettifyCaptureShortcut = *grab;
  return true;
}

bool migrate_text_editor(Settings& s, const SettingsFileKeys& keys) {
  if (keys.has("textEditorEnabled")) return false;
  if (s.empoweredPrettifyEnabled) {
    s.textEditorEnabled = true;
    s.textEditorConsistency = true;
    s.textEditorGrammar = s.grammarifyEnabled;
  } else {
    s.textEditorEnabled = s.grammarifyEnabled;
    if (s.grammarifyEnabled) {
      s.textEditorConsistency = false;
      s.textEditorGrammar = true;
    }
  }
  s.textEditorShortcut =
      s.empoweredPrettifyCaptureShortcut ? s.empoweredPrettifyCaptureShortcut : s.grammarifyShortcut;
  return true;
}

bool migrate_klid(Settings& s) {
  if (!s.forcedKeyboardKlid.empty() || s.forcedKeyboardLayout.empty()) return false;
  auto klid = forced_keyboard_klid_from_layout(s.forcedKeyboardLayout);
  if (!klid) return false;
  s.forcedKeyboardKlid = *klid;
  return true;
}

// The members of snippets.json read here: `snippets` and `settings` must be
// there; the snippets and folders themselves are the snippet store's.
struct LegacySnippetsFile {
  std::monostate snippets;
  Settings settings;
  std::monostate folders;
  std::monostate ownerId;
};
constexpr core::JsonField<LegacySnippetsFile> kLegacyFields[] = {
    core::json_field<&LegacySnippetsFile::snippets, core::json_kinds::Skip>("snippets", core::JsonPresence::Required),
    core::json_field<&LegacySnippetsFile::settings, core::json_kinds::Via<&settings_from_json_node>>(
        "settings", core::JsonPresence::Required),
    core::json_field<&LegacySnippetsFile::folders, core::json_kinds::Skip>("folders"),
    core::json_field<&LegacySnippetsFile::ownerId, core::json_kinds::Skip>("ownerId"),
};
constexpr core::JsonRecordShape<LegacySnippetsFile> kLegacyShape{"struct SnippetData", kLegacyFields};

// snippets.json's `settings`, when the file holds the required `snippets`
// and `settings`.
std::optional<Settings> legacy_snippets_settings() {
  fs::path p = snippets_json_path();
  std::error_code ec;
  if (!fs::exists(p, ec)) return std::nullopt;
  auto text = core::env().read_file(p);
  if (!text) return std::nullopt;
  auto doc = core::parse_json(*text, core::JsonForm::Text);
  if (!doc) return std::nullopt;
  auto file = core::json_read_new(*doc, core::JsonForm::Text, kLegacyShape);
  if (!file) return std::nullopt;
  return std::move(file->settings);
}

}  // namespace

std::optional<std::string> forced_keyboard_klid_from_layout(std::string_view layout) {
  std::string_view rest = layout;
  while (rest.substr(0, 2) == "0x") rest.remove_prefix(2);
  while (rest.substr(0, 2) == "0X") rest.remove_prefix(2);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : rest) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    if (n > (UINT64_MAX >> 4)) return std::nullopt;
    n = (n << 4) | static_cast<uint64_t>(d);
  }
  unsigned h = static_cast<unsigned>((n >> 16) & 0xffff);
  if (h == 0 || h >= 0xF000) return std::nullopt;
  return fmt::format("0000{:04X}", h);
}

bool settings_migrate(Settings& s, const SettingsFileKeys& keys) {
  bool changed = false;
  changed |= migrate_profile(s);
  changed |= migrate_drag_trigger(s, keys);
  changed |= migrate_no_caret_placement(s, keys);
  changed |= migrate_capture_shortcut(s);
  changed |= migrate_text_editor(s, keys);
  changed |= migrate_klid(s);
  return changed;
}

core::Result<Settings> settings_load() {
  auto& store = settings_file_store();
  if (auto r = store.reload(SettingsFileStore::Unreadable::SetAside); !r) return core::err(r.error());
  auto file = store.snapshot();
  if (*file) {
    Settings s = (*file)->record;
    settings_apply_os_overlay(s);
    force_flags_off(s);
    if (settings_migrate(s, MapKeys((*file)->map))) (void)settings_save(s);  // retried at the next load
    return s;
  }
  if (auto legacy = legacy_snippets_settings()) {
    Settings s = std::move(*legacy);
    settings_apply_os_overlay(s);
    force_flags_off(s);
    (void)settings_save(s);
    return s;
  }
  Settings s = settings_default();
  settings_apply_os_overlay(s);
  return s;
}

Settings settings_or_default(core::Result<Settings> loaded) {
  if (loaded) return std::move(loaded).value();
  return settings_default();
}

}  // namespace quillon::settings

#include "unprotected_passwords/unprotected_password_commands.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/clock.h"
#include "core/env.h"
#include "core/json_writer.h"
#include "crypto/uuid.h"
#include "sync/containers.h"
#include "sync/utc_stamp.h"
#include "unprotected_passwords/rollout/rollout_state.h"
#include "unprotected_passwords/unprotected_password_store.h"

namespace quillon::unprotected_passwords {

namespace {

std::mutex& parts_mu() {
  static auto* m = new std::mutex();
  return *m;
}
UnprotectedPasswordParts& parts_value() {
  static auto* p = new UnprotectedPasswordParts();
  return *p;
}

void tombstone(const std::string& id) {
  auto p = unprotected_passwords_parts();
  if (p.tombstone_record) p.tombstone_record(id);
}

void tombstones_forget(const std::vector<std::string>& ids) {
  auto p = unprotected_passwords_parts();
  if (p.tombstones_forget) p.tombstones_forget(ids);
}

core::Status save(StoreHold hold) {
  if (auto st = unprotected_passwords_save(std::move(hold)); !st) return core::err("Save error: " + st.error());
  return {};
}

core::Result<core::JsonText> entry_reply(const UnprotectedPassword& e) {
  return core::JsonText{unprotected_password_to_json(e)};
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Runs `change` on every open entry whose id is in `ids`; an entry it
// reports changed gets a new updatedAt and counts. Saves only when any did.
template <class F>
core::Result<uint32_t> bulk_change(const std::vector<std::string>& ids, F change) {
  auto hold = unprotected_passwords_lock();
  const std::string now = sync::utc_stamp_now();
  uint32_t count = 0;
  for (auto& e : hold->passwords) {
    if (e.is_sealed() || !contains(ids, e.id)) continue;
    if (!change(e)) continue;
    e.updatedAt = now;
    ++count;
  }
  if (count == 0) return 0u;
  if (auto st = save(std::move(hold)); !st) return core::err(st.error());
  return count;
}

std::string local_date_text() {
  std::time_t secs = std::chrono::system_clock::to_time_t(core::clock().utc_now());
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

core::Status write_all(core::WritableFile& f, std::string_view contents) {
  if (auto st = f.append(contents); !st) return st;
  if (auto st = f.sync(); !st) return st;
  return f.close();
}

}  // namespace

void unprotected_passwords_connect(UnprotectedPasswordParts parts) {
  std::lock_guard g(parts_mu());
  parts_value() = std::move(parts);
}

UnprotectedPasswordParts unprotected_passwords_parts() {
  std::lock_guard g(parts_mu());
  return parts_value();
}

bool unprotected_sealing_key_ready() { return sync::unprotected_passwords_writable(seal_rollout_is_latched()); }

core::Result<core::JsonText> cmd_get_all_unprotected_passwords() {
  auto snap = unprotected_passwords_snapshot();
  if (!snap) return core::err(snap.error());
  auto text = unprotected_passwords_list_json(*snap, false);
  if (!text) return core::err(text.error());
  return core::JsonText{std::move(*text)};
}

core::Result<core::JsonText> cmd_create_unprotected_password(const UnprotectedPasswordCreate& data) {
  if (!unprotected_sealing_key_ready()) return core::err(std::string(kKeyUnavailableAdd));
  auto hold = unprotected_passwords_lock();
  UnprotectedPassword e;
  static_cast<vault::PasswordRecord&>(e) =
      vault::password_record_new(data, crypto::new_uuid_v4(), sync::utc_stamp_now());
  hold->passwords.push_back(e);
  if (auto st = save(std::move(hold)); !st) return core::err(st.error());
  return entry_reply(e);
}

core::Result<core::JsonText> cmd_update_unprotected_password(const std::string& id,
                                                             const UnprotectedPasswordUpdate& data) {
  auto hold = unprotected_passwords_lock();
  auto& list = hold->passwords;
  auto it = std::find_if(list.begin(), list.end(), [&](const UnprotectedPassword& e) { return e.id == id; });
  if (it == list.end()) return core::err("Unprotected password not found: " + id);
  if (it->is_sealed()) return core::err(std::string(kKeyUnavailableEdit));
  auto& e = *it;
  vault::password_record_apply(e, data, sync::utc_stamp_now());
  if (data.disabled) e.disabled = *data.disabled;
  UnprotectedPassword updated = e;
  if (auto st = save(std::move(hold)); !st) return core::err(st.error());
  return entry_reply(updated);
}

core::Status cmd_delete_unprotected_password(const std::string& id) {
  auto hold = unprotected_passwords_lock();
  auto n = std::erase_if(hold->passwords, [&](const UnprotectedPassword& e) { return e.id == id; });
  if (n == 0) return core::err("Unprotected password not found: " + id);
  if (auto st = save(std::move(hold)); !st) return st;
  tombstone(id);
  return {};
}

core::Result<uint32_t> cmd_bulk_delete_unprotected_passwords(const std::vector<std::string>& ids) {
  auto hold = unprotected_passwords_lock();
  std::vector<std::string> removed;
  for (const auto& e : hold->passwords)
    if (contains(ids, e.id)) removed.push_back(e.id);
  if (removed.empty()) return 0u;
  std::erase_if(hold->passwords, [&](const UnprotectedPassword& e) { return contains(ids, e.id); });
  if (auto st = save(std::move(hold)); !st) return core::err(st.error());
  for (const auto& id : removed) tombstone(id);
  return static_cast<uint32_t>(removed.size());
}

core::Result<uint32_t> cmd_bulk_add_tags_unprotected_passwords(const std::vector<std::string>& ids,
                                                               const std::vector<std::string>& tags) {
  return bulk_change(ids, [&](UnprotectedPassword& e) {
    bool added = false;
    for (const auto& t : tags) {
      if (contains(e.tags, t)) continue;
      e.tags.push_back(t);
      added = true;
    }
    return added;
  });
}

core::Result<uint32_t> cmd_bulk_remove_tags_unprotected_passwords(const std::vector<std::string>& ids,
                                                                  const std::vector<std::string>& tags) {
  return bulk_change(ids, [&](UnprotectedPassword& e) {
    return std::erase_if(e.tags, [&](const std::string& t) { return contains(tags, t); }) > 0;
  });
}

core::Result<uint32_t> cmd_bulk_toggle_disabled_unprotected_passwords(const std::vector<std::string>& ids) {
  return bulk_change(ids, [](UnprotectedPassword& e) {
    e.disabled = !e.disabled;
    return true;
  });
}

core::Result<uint32_t> cmd_bulk_restore_unprotected_passwords(const std::vector<UnprotectedPassword>& passwords) {
  if (!unprotected_sealing_key_ready()) return core::err(std::string(kKeyUnavailableAdd));
  auto hold = unprotected_passwords_lock();
  if (passwords.empty()) return 0u;
  std::vector<std::string> ids;
  for (auto given : passwords) {
    ids.push_back(given.id);
    given.encrypted.reset();
    std::erase_if(hold->passwords, [&](const UnprotectedPassword& e) { return e.id == given.id; });
    hold->passwords.push_back(std::move(given));
  }
  if (auto st = save(std::move(hold)); !st) return core::err(st.error());
  tombstones_forget(ids);
  return static_cast<uint32_t>(passwords.size());
}

// --- Export -------------------------------------------------------------------

std::string passwords_export_result_json(const PasswordsExportResult& r) {
  std::string out;
  core::JsonWriter w(out, false);
  w.begin_object();
  w.key("path");
  w.string(r.path);
  w.key("entries");
  w.uint(r.entries);
  w.key("csvPath");
  if (r.csvPath) w.string(*r.csvPath);
  else w.null();
  w.end_object();
  return out;
}

std::string csv_field(std::string_view field) {
  std::string f(field);
  if (!f.empty() && (f[0] == '=' || f[0] == '+' || f[0] == '-' || f[0] == '@')) f.insert(f.begin(), '\'');
  bool quote = (!f.empty() && f[0] == '\'') || f.find_first_of(",\"\r\n") != std::string::npos;
  if (!quote) return f;
  std::string out = "\"";
  for (char c : f) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string passwords_csv(const std::vector<UnprotectedPassword>& entries) {
  std::string out = "name,username,password,website,abbreviation,tags\r\n";
  for (const auto& e : entries) {
    std::string tags;
    for (size_t i = 0; i < e.tags.size(); ++i) tags += (i ? ";" : "") + e.tags[i];
    const std::string fields[] = {e.name, e.username.value_or(""), e.password, e.website.value_or(""),
                                  e.abbreviation, tags};
    for (size_t i = 0; i < std::size(fields); ++i) {
      if (i) out += ',';
      out += csv_field(fields[i]);
    }
    out += "\r\n";
  }
  return out;
}

core::Result<std::filesystem::path> export_write_new_file(const std::filesystem::path& dir, const std::string& stem,
                                                          std::string_view ext, std::string_view contents) {
  auto& env = core::env();
  constexpr int kMaxNumber = 10000;
  for (int n = 1; n <= kMaxNumber; ++n) {
    std::string name = n == 1 ? fmt::format("{}.{}", stem, ext) : fmt::format("{} ({}).{}", stem, n, ext);
    auto path = dir / name;
    auto info = env.stat(path);
    if (info && (info->exists || info->is_symlink)) continue;
    // Exclusive create: an existing name or link is never written through.
    auto file = env.open_writable(path, core::OpenMode::CreateNew, core::kPrivateFileMode);
    if (!file) {
      auto again = env.stat(path);
      if (again && (again->exists || again->is_symlink)) continue;  // appeared meanwhile
      return core::err("write: " + file.error());
    }
    if (auto st = write_all(**file, contents); !st) {
      (void)env.remove_file(path);
      return core::err("write: " + st.error());
    }
    return path;
  }
  return core::err(fmt::format("write: no free file name for \"{}\" in {}", stem, dir.string()));
}

core::Result<core::JsonText> cmd_unprotected_passwords_export(const std::string& dest_dir, bool csv) {
  auto snap = unprotected_passwords_snapshot();
  if (!snap) return core::err(snap.error());
  auto json = unprotected_passwords_list_json(*snap, true);
  if (!json) return core::err("serialize: " + json.error());
  const std::string stem = "Zorva Passwords Export " + local_date_text();
  PasswordsExportResult result;
  auto json_path = export_write_new_file(dest_dir, stem, "json", *json);
  if (!json_path) return core::err(json_path.error());
  result.path = json_path->string();
  result.entries = static_cast<uint32_t>(snap->size());
  if (csv) {
    auto csv_path = export_write_new_file(dest_dir, stem, "csv", passwords_csv(*snap));
    if (!csv_path) return core::err(csv_path.error());
    result.csvPath = csv_path->string();
  }
  app::session_log_line(app::LogLevel::Info, "export",
                        fmt::format("unprotected passwords export: {} entries, csv={}", result.entries, csv));
  return core::JsonText{passwords_export_result_json(result)};
}

}  // namespace quillon::unprotected_passwords

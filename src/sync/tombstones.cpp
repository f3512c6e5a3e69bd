#include "sync/tombstones.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "app/data_folder.h"
#include "app/logger.h"
#include "app/unreadable_file.h"
#include "core/env.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {

using core::JsonForm;
using core::json_field;
using enum core::JsonPresence;
namespace jk = core::json_kinds;

namespace {

constexpr JsonForm kForm = JsonForm::Text;

constexpr core::JsonField<Tombstone> kTombstoneFields[] = {
    json_field<&Tombstone::id>("id", Required),
    json_field<&Tombstone::deletedAt>("deletedAt", Required),
    json_field<&Tombstone::fileType>("fileType", Required),
};
constexpr core::JsonRecordShape<Tombstone> kTombstone{"struct Tombstone", kTombstoneFields};

struct TombstoneData {
  std::vector<Tombstone> tombstones;
};
constexpr core::JsonField<TombstoneData> kDataFields[] = {
    json_field<&TombstoneData::tombstones, jk::List<jk::Record<kTombstone>>>("tombstones", Required),
};
constexpr core::JsonRecordShape<TombstoneData> kTombstoneData{"struct TombstoneData", kDataFields};

// Serialises every read-change-write of tombstones.json in this process.
std::mutex& file_mu() {
  static std::mutex mu;
  return mu;
}

size_t drop_protected(std::vector<Tombstone>& list) {
  return std::erase_if(list, [](const Tombstone& t) { return is_protected_system_chord(t.id); });
}

std::vector<Tombstone> load_locked() {
  const auto path = tombstones_path();
  auto text = core::env().read_file_if_exists(path);
  if (!text) {
    // There but not readable (a folder in its place, no permission): set
    // aside like a damaged file, so the next save can land.
    app::set_aside_unreadable_file(path, "sync", text.error());
    return {};
  }
  if (!*text) return {};
  auto list = tombstones_from_json_str(**text);
  if (!list) {
    app::set_aside_unreadable_file(path, "sync", list.error());
    return {};
  }
  if (size_t n = drop_protected(*list))
    app::session_log_line(app::LogLevel::Debug, "sync",
                          "load_tombstones: purged " + std::to_string(n) + " protected system chord tombstone(s)");
  return std::move(list).value();
}

core::Status save_locked(const std::vector<Tombstone>& list) {
  if (auto dir = app::ensure_app_data_dir(); !dir) return core::err("Failed to create directory: " + dir.error());
  if (auto st = core::env().write_file_atomic(tombstones_path(), tombstones_to_json_str(list)); !st) {
    // Many deletions go on when their tombstone cannot be written: the log
    // has it, whatever the caller does with the error.
    app::session_log_line(app::LogLevel::Error, "sync", "Failed to write tombstones: " + st.error());
    return core::err("Failed to write tombstones: " + st.error());
  }
  return {};
}

}  // namespace

bool is_protected_system_chord(std::string_view id) {
  return std::find(kProtectedSystemChords.begin(), kProtectedSystemChords.end(), id) != kProtectedSystemChords.end();
}

std::filesystem::path tombstones_path() { return app::app_data_dir() / "tombstones.json"; }

core::Result<std::vector<Tombstone>> tombstones_from_json_str(std::string_view text) {
  auto doc = core::parse_json(text, kForm);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  auto data = core::json_read_new(*doc, kForm, kTombstoneData);
  if (!data) return core::err(core::json_error_text(data.error(), text));
  return std::move(data->tombstones);
}

std::string tombstones_to_json_str(const std::vector<Tombstone>& list) {
  std::string text;
  core::JsonWriter w(text, true);
  core::json_write_record(w, kTombstoneData, TombstoneData{list});
  return text;
}

std::vector<Tombstone> load_tombstones() {
  std::lock_guard g(file_mu());
  return load_locked();
}

core::Status tombstones_save(const std::vector<Tombstone>& list) {
  std::lock_guard g(file_mu());
  return save_locked(list);
}

core::Status tombstone_record(std::string_view id, std::string_view file_type) {
  return tombstones_record({std::string(id)}, file_type);
}

core::Status tombstones_record(const std::vector<std::string>& ids, std::string_view file_type) {
  if (ids.empty()) return {};
  std::lock_guard g(file_mu());
  auto list = load_locked();
  std::set<std::string_view> recorded;
  for (const auto& id : ids) {
    if (is_protected_system_chord(id))
      app::session_log_line(app::LogLevel::Warn, "sync", "refusing to record tombstone for protected system chord " + id);
    else
      recorded.insert(id);
  }
  std::erase_if(list, [&](const Tombstone& t) { return recorded.contains(t.id); });
  const std::string now = utc_stamp_now();
  for (const auto& id : ids)
    if (recorded.erase(id)) list.push_back({id, now, std::string(file_type)});
  return save_locked(list);
}

core::Status tombstones_forget(const std::vector<std::string>& ids) {
  if (ids.empty()) return {};
  std::lock_guard g(file_mu());
  auto list = load_locked();
  const std::set<std::string_view> gone(ids.begin(), ids.end());
  if (std::erase_if(list, [&](const Tombstone& t) { return gone.contains(t.id); }) == 0) return {};
  return save_locked(list);
}

void tombstones_merge(std::vector<Tombstone>& local, const std::vector<Tombstone>& cloud) {
  std::map<std::string, Tombstone> by_id;
  for (auto& t : local) by_id.insert_or_assign(t.id, std::move(t));
  for (const auto& t : cloud) {
    auto it = by_id.find(t.id);
    if (it == by_id.end())
      by_id.emplace(t.id, t);
    else if (t.deletedAt > it->second.deletedAt)
      it->second = t;
  }
  local.clear();
  for (auto& [id, t] : by_id) local.push_back(std::move(t));
  if (size_t n = drop_protected(local))
    app::session_log_line(app::LogLevel::Warn, "sync",
                          "tombstone merge: purged " + std::to_string(n) + " protected system chord tombstone(s)");
}

}  // namespace quillon::sync

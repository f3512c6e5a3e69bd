#include "sync/local_copy.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "app/logger.h"
#include "core/clock.h"
#include "core/env.h"
#include "core/rfc3339.h"
#include "crypto/digest.h"
#include "sync/sync_cache.h"
#include "sync/apply_downloads.h"
#include "sync/sync_timing.h"
#include "sync/updated_at.h"

namespace quillon::sync {

namespace fs = std::filesystem;

namespace {

bool is_references_kind(SyncFileType kind) {
  return kind == SyncFileType::Papers || kind == SyncFileType::ReferenceFolders;
}

// "%Y%m%d_%H%M%S"
constexpr size_t kTimePrefixLength = 15;

std::string backup_time_prefix() {
  using namespace std::chrono;
  const auto secs = floor<seconds>(core::clock().utc_now());
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{secs - day};
  return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

fs::path backup_source(std::string_view file_name) {
  for (auto kind : {SyncFileType::Vault, SyncFileType::VaultConfig})
    if (file_name == sync_file_type_file_name(kind)) return sync_kind_folder(kind) / std::string(file_name);
  return app::app_data_dir() / std::string(file_name);
}

}  // namespace

fs::path sync_backups_dir() { return app::app_data_dir() / "sync_backups"; }

core::Result<std::optional<LocalCopy>> sync_local_read(SyncFileType kind) {
  if (is_references_kind(kind)) {
    auto doc = sync_kind_snapshot(kind);
    if (!doc) return std::move(doc).take_error();
    LocalCopy copy;
    copy.updated_at = sync_latest_updated_at(kind, *doc);
    copy.bytes = std::move(*doc);
    return std::optional<LocalCopy>(std::move(copy));
  }
  auto text = core::env().read_file_if_exists(sync_local_path(kind));
  if (!text) return core::err("Failed to read file: " + text.error());
  if (!*text) return std::optional<LocalCopy>{};
  LocalCopy copy;
  copy.updated_at = sync_latest_updated_at(kind, **text);
  copy.bytes = std::move(**text);
  return std::optional<LocalCopy>(std::move(copy));
}

core::Result<std::optional<fs::path>> sync_local_backup(std::string_view file_name) {
  const fs::path source = backup_source(file_name);
  if (!core::env().exists(source)) return std::optional<fs::path>{};
  const fs::path dir = sync_backups_dir();
  if (auto st = core::env().create_dirs(dir, core::kPrivateDirMode); !st)
    return core::err("Failed to create backup directory: " + st.error());
  const std::string suffix = "_" + std::string(file_name);
  // A backup's place in time: its stamp, then the "-<n>" of further copies
  // within one second (1 without one).
  auto order = [&](const std::string& name) {
    const std::string head = name.substr(0, name.size() - suffix.size());
    const size_t dash = head.find('-');
    unsigned long n = 1;
    if (dash != std::string::npos) {
      const std::string count = head.substr(dash + 1);
      if (!count.empty() && count.size() < 9 && std::all_of(count.begin(), count.end(), ::isdigit)) n = std::stoul(count);
    }
    return std::make_pair(head.substr(0, dash), n);
  };
  // Only "<time>[-<n>]_<file>" is a backup of this very file: the backups of
  // genius_snippets.json also end in "_snippets.json".
  auto is_backup = [&](const std::string& name) {
    if (name.size() < kTimePrefixLength + suffix.size() || !name.ends_with(suffix)) return false;
    const std::string head = name.substr(0, name.size() - suffix.size());
    for (size_t i = 0; i < kTimePrefixLength; ++i)
      if (i == 8 ? head[i] != '_' : !std::isdigit(static_cast<unsigned char>(head[i]))) return false;
    if (head.size() == kTimePrefixLength) return true;
    return head[kTimePrefixLength] == '-' && head.size() > kTimePrefixLength + 1 &&
           std::all_of(head.begin() + kTimePrefixLength + 1, head.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
  };
  auto backups_of_file = [&]() -> core::Result<std::vector<std::string>> {
    auto entries = core::env().list_dir(dir);
    if (!entries) return core::err("Failed to read backup directory: " + entries.error());
    std::vector<std::string> mine;
    for (const auto& e : *entries)
      if (!e.is_dir && is_backup(e.name)) mine.push_back(e.name);
    return mine;
  };

  // A further copy within the same second gets "-<n>" past every copy of
  // that second and never replaces one (a restore and the pass after it
  // both keep theirs).
  const std::string prefix = backup_time_prefix();
  unsigned long last = 0;
  if (auto before = backups_of_file())
    for (const auto& name : *before)
      if (auto [time, n] = order(name); time == prefix) last = std::max(last, n);
  const fs::path target =
      dir / (last == 0 ? prefix + suffix : prefix + "-" + std::to_string(last + 1) + suffix);
  if (auto st = core::env().copy_file(source, target); !st) return core::err("Failed to backup file: " + st.error());

  auto listed = backups_of_file();
  if (!listed) return std::move(listed).take_error();
  std::vector<std::string> mine = std::move(*listed);
  // Oldest first.
  std::sort(mine.begin(), mine.end(), [&](const std::string& a, const std::string& b) {
    const auto oa = order(a), ob = order(b);
    return oa != ob ? oa < ob : a < b;
  });
  if (mine.size() > kBackupsKeptPerFile)
    for (size_t i = 0; i < mine.size() - kBackupsKeptPerFile; ++i) (void)core::env().remove_file(dir / mine[i]);
  return std::optional<fs::path>(target);
}

core::Result<std::optional<std::string>> sync_storage_download_optional(const SyncApi& api, SyncFileType kind,
                                                                        std::string_view path, bool listed,
                                                                        MissingFileCounts& counts) {
  auto first = sync_storage_download(api, path);
  if (first) {
    counts.erase(kind);
    return std::optional<std::string>(std::move(*first.bytes));
  }
  if (!is_not_found_error(first)) return core::err(first.error);
  if (!listed) return std::optional<std::string>{};

  core::clock().sleep_for(api.timing.missing_file_retry);
  auto again = sync_storage_download(api, path);
  const std::string p(path);
  if (again) {
    app::session_log_line(app::LogLevel::Warn, "sync", p + " was not found, then found on retry");
    counts.erase(kind);
    return std::optional<std::string>(std::move(*again.bytes));
  }
  if (!is_not_found_error(again)) return core::err(again.error);
  const uint32_t count = ++counts[kind];
  if (count >= kMissingFilePassLimit) {
    counts.erase(kind);
    app::session_log_line(app::LogLevel::Warn, "sync",
                          fmt::format("{} still missing after {} passes although the metadata lists it — treating "
                                      "it as deleted",
                                      p, count));
    return std::optional<std::string>{};
  }
  app::session_log_line(app::LogLevel::Warn, "sync",
                        fmt::format("{} not found although the metadata lists it ({}/{}) — not uploading over it "
                                    "this pass",
                                    p, count, kMissingFilePassLimit));
  return core::err(p + " missing in the cloud although the metadata lists it; retrying next pass");
}

IdSet tombstone_ids_for_kind(const std::vector<Tombstone>& tombstones, std::string_view kind_name) {
  IdSet ids;
  for (const auto& t : tombstones)
    if (t.fileType == kind_name) ids.insert(t.id);
  return ids;
}

DateOrder updated_at_compare_dates(const std::optional<std::string>& first, const std::optional<std::string>& second) {
  auto read = [](const std::optional<std::string>& t) -> std::optional<core::WallTime> {
    if (!t) return std::nullopt;
    return core::parse_rfc3339(*t);
  };
  const auto a = read(first), b = read(second);
  if (a && !b) return DateOrder::FirstNewer;
  if (!a && b) return DateOrder::SecondNewer;
  if (!a && !b) return DateOrder::Same;
  if (*a > *b) return DateOrder::FirstNewer;
  if (*b > *a) return DateOrder::SecondNewer;
  return DateOrder::Same;
}

std::string sha256_hex(std::string_view bytes) {
  const auto d = crypto::sha256(crypto::as_bytes(bytes));
  std::string out;
  out.reserve(64);
  for (uint8_t b : d) out += fmt::format("{:02x}", b);
  return out;
}

std::string hash_short(std::string_view text) { return std::string(text.substr(0, std::min<size_t>(8, text.size()))); }

}  // namespace quillon::sync

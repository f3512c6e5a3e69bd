#include "tether/state_files.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "app/data_folder.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/rfc3339.h"
#include "core/clock.h"
#include "core/env.h"

namespace quillon::tether {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTarget = "tether";
constexpr std::chrono::seconds kStaleAge{int64_t{kStaleAccountDays} * 86400};

std::mutex g_stamp_mu;
std::optional<std::string>& stamped() {
  static auto* s = new std::optional<std::string>();
  return *s;
}
std::atomic<bool> g_swept{false};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void stamp(const fs::path& folder, const std::string& name) {
  std::lock_guard g(g_stamp_mu);
  if (stamped() == name) return;
  if (core::env().write_file_atomic(folder / kStampFile, core::format_rfc3339(core::clock().utc_now())))
    stamped() = name;
}

void sweep(const fs::path& tether_dir, const std::string& current) {
  auto entries = core::env().list_dir(tether_dir);
  if (!entries) return;
  const auto limit = core::clock().utc_now() - kStaleAge;
  int removed = 0;
  for (const auto& e : *entries) {
    if (!e.is_dir || e.name == current) continue;
    const fs::path folder = tether_dir / e.name;
    std::optional<core::WallTime> used;
    if (auto st = core::env().stat(folder / kStampFile); st && st->exists) used = st->modified;
    else if (auto dir = core::env().stat(folder); dir && dir->exists) used = dir->modified;
    if (used && *used < limit && core::env().remove_tree(folder)) ++removed;
  }
  if (removed > 0)
    app::session_log_line(app::LogLevel::Info, kTarget,
                          "removed " + std::to_string(removed) + " account folder(s) unused for " +
                              std::to_string(kStaleAccountDays) + " days");
}

}  // namespace

bool tether_user_id_qualifies(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<fs::path> tether_state_file_path(std::string_view name, std::string_view legacy_name) {
  auto user = auth::current_user_id();
  if (!user || !tether_user_id_qualifies(*user)) return std::nullopt;
  const std::string folder_name = ascii_lower(*user);
  const fs::path data = app::app_data_dir();
  const fs::path tether_dir = data / "tether";
  const fs::path folder = tether_dir / folder_name;
  if (auto st = core::env().create_dirs(folder, core::kPrivateDirMode); !st) {
    app::session_log_line(app::LogLevel::Warn, kTarget, "account folder could not be created: " + st.error());
    return std::nullopt;
  }
  const fs::path path = folder / std::string(name);
  const fs::path legacy = data / std::string(legacy_name);
  if (!core::env().exists(path) && core::env().exists(legacy)) {
    if (auto st = core::env().rename(legacy, path); st)
      app::session_log_line(app::LogLevel::Info, kTarget, "moved " + std::string(legacy_name) + " into the account folder");
    else
      app::session_log_line(app::LogLevel::Warn, kTarget,
                            "moving " + std::string(legacy_name) + " failed: " + st.error());
  }
  stamp(folder, folder_name);
  if (!g_swept.exchange(true)) sweep(tether_dir, folder_name);
  return path;
}

std::optional<fs::path> tether_identity_path() { return tether_state_file_path(kIdentityFile, kIdentityLegacyFile); }
std::optional<fs::path> tether_pairs_path() { return tether_state_file_path(kPairsFile, kPairsLegacyFile); }

void tether_state_files_reset_for_testing() {
  std::lock_guard g(g_stamp_mu);
  stamped().reset();
  g_swept = false;
}

}  // namespace quillon::tether

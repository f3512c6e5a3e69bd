#include "unprotected_passwords/rollout/plaintext_purge.h"

#include <atomic>
#include <chrono>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/clock.h"
#include "core/rfc3339.h"
#include "crypto/bytes.h"
#include "sync/kinds_enabled.h"
#include "unprotected_passwords/rollout/rollout_state.h"
#include "unprotected_passwords/unprotected_password.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "zcrypt/key_slot.h"

namespace quillon::unprotected_passwords {

namespace {

constexpr std::string_view kTarget = "sync/backup";

void log(app::LogLevel level, const std::string& msg) { app::session_log_line(level, kTarget, msg); }

std::atomic<bool>& in_flight() {
  static std::atomic<bool> v{false};
  return v;
}

std::optional<core::WallTime> time_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return core::parse_rfc3339(*text);
}

bool has_readable_field(const UnprotectedPassword& e) {
  return !e.name.empty() || !e.abbreviation.empty() || (e.username && !e.username->empty()) || !e.password.empty() ||
         (e.website && !e.website->empty()) || !e.tags.empty() || !e.advancedAutologinSteps.empty();
}

bool readable_fields_differ(const UnprotectedPassword& a, const UnprotectedPassword& b) {
  return a.name != b.name || a.abbreviation != b.abbreviation || a.username != b.username || a.password != b.password ||
         a.website != b.website || a.tags != b.tags || a.advancedAutologinSteps != b.advancedAutologinSteps;
}

bool blank(const UnprotectedPassword& e) { return !e.is_sealed() && e.abbreviation.empty() && e.password.empty(); }

// The reason the live copy is not clean, or none with its entry count.
struct Verdict {
  std::optional<std::string> reason;
  size_t entries = 0;
};

Verdict verify(const std::string& live, const std::vector<UnprotectedPassword>& memory, const crypto::Key32& key) {
  auto cloud = unprotected_password_data_from_json_str(live);
  if (!cloud) return {"cloud-unparseable"};
  auto& entries = cloud->passwords;
  if (entries.empty()) {
    if (!memory.empty()) return {"cloud-empty memory=" + std::to_string(memory.size())};
    return {std::nullopt, 0};
  }
  size_t unsealed = 0, plaintext = 0;
  for (const auto& e : entries) {
    if (!e.is_sealed()) ++unsealed;
    if (has_readable_field(e)) ++plaintext;
  }
  if (unsealed + plaintext != 0)
    return {fmt::format("cloud-not-sealed unsealed={} plaintext={}", unsealed, plaintext)};

  std::map<std::string, const UnprotectedPassword*> by_id;
  for (const auto& e : memory) by_id.emplace(e.id, &e);
  size_t undecryptable = 0, mismatched = 0, blank_cloud = 0;
  for (auto& e : entries) {
    if (!unprotected_password_unseal(e, key)) {
      ++undecryptable;
      continue;
    }
    if (blank(e)) ++blank_cloud;
    if (auto it = by_id.find(e.id); it != by_id.end() && readable_fields_differ(e, *it->second)) ++mismatched;
  }
  for (auto& e : entries) {
    crypto::wipe(e.password);
    crypto::wipe(e.abbreviation);
  }
  if (undecryptable != 0) return {"cloud-undecryptable count=" + std::to_string(undecryptable)};
  if (mismatched != 0) return {"cloud-mismatch count=" + std::to_string(mismatched)};
  size_t blank_memory = 0;
  for (const auto& e : memory)
    if (blank(e)) ++blank_memory;
  if (blank_cloud + blank_memory != 0)
    return {fmt::format("blank-entries cloud={} memory={}", blank_cloud, blank_memory)};
  return {std::nullopt, entries.size()};
}

uint64_t unsigned_or_zero(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return 0;
  auto it = j.find(key);
  return it != j.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

// Steps 4 to 12, with the in-flight flag set.
void check(const sync::SyncApi& api, const crypto::Key32& key, core::WallTime now,
           std::optional<core::WallTime> verified_at) {
  const std::string stamp = core::format_rfc3339(now);
  auto live = sync::sync_storage_download(api, "unprotected_passwords.json");
  if (!live) {
    if (live.error.find("not found") != std::string::npos || live.error.find("404") != std::string::npos) {
      log(app::LogLevel::Debug, "plaintext purge: no live file in the cloud yet");
      seal_rollout_stamp_check(stamp);
    } else {
      log(app::LogLevel::Warn, "plaintext purge: live download failed: " + live.error);
    }
    return;
  }
  auto memory = unprotected_passwords_snapshot();
  if (!memory) {
    log(app::LogLevel::Warn, "plaintext purge: memory read failed: " + memory.error());
    return;
  }
  const Verdict v = verify(*live.bytes, *memory, key);
  for (auto& e : *memory) crypto::wipe(e.password);
  seal_rollout_stamp_check(stamp);
  if (v.reason) {
    log(app::LogLevel::Info, "plaintext purge: round-trip not clean (" + *v.reason + ") — skipped");
    return;
  }
  if (!verified_at) {
    seal_rollout_update([&](RolloutState& s) { s.sealVerifiedAt = stamp; });
    log(app::LogLevel::Info, fmt::format("plaintext purge: live file verified ({} entries) — grace period of {} days "
                                         "starts",
                                         v.entries, kPurgeGraceDays));
    return;
  }
  if (now - *verified_at < std::chrono::days(kPurgeGraceDays)) {
    log(app::LogLevel::Debug,
        fmt::format("plaintext purge: live file verified ({} entries), grace not over", v.entries));
    return;
  }
  auto audit = sync::backup_api_call("POST", api, "audit");
  if (!audit) {
    log(app::LogLevel::Warn, "plaintext purge: audit failed: " + audit.error());
    return;
  }
  const uint64_t plain = unsigned_or_zero(*audit, "plaintextCopies");
  if (plain == 0) {
    seal_rollout_update([&](RolloutState& s) { s.purgeCleanAt = stamp; });
    log(app::LogLevel::Info, fmt::format("plaintext purge: audit clean (0 plaintext copies, {} unparseable)",
                                         unsigned_or_zero(*audit, "unparseableCopies")));
    return;
  }
  log(app::LogLevel::Info, fmt::format("plaintext purge: audit found {} plaintext copies — purging", plain));
  auto purge = sync::backup_api_call("POST", api, "purge_plaintext_v2");
  if (!purge) {
    log(app::LogLevel::Warn, "plaintext purge refused/failed: " + purge.error());
    return;
  }
  const uint64_t kept = unsigned_or_zero(*purge, "kept");
  const bool ok = purge->is_object() && purge->value("success", false) == true;
  log(app::LogLevel::Info,
      fmt::format("plaintext purge: deleted={} kept={} idsMissingFromLive={} ok={}", unsigned_or_zero(*purge, "deleted"),
                  kept, unsigned_or_zero(*purge, "idsMissingFromLive"), ok));
  if (kept == 0 && ok) seal_rollout_update([&](RolloutState& s) { s.purgeCleanAt = stamp; });
}

}  // namespace

void plaintext_purge_check(const sync::SyncApi& api) {
  // 1. Preconditions.
  if (!seal_rollout_is_latched()) return;
  if (zc_container_latched(sync::SyncFileType::UnprotectedPasswords)) return;
  if (!sync::sync_file_type_enabled(sync::SyncFileType::UnprotectedPasswords)) return;
  auto key = zcrypt::zcrypt_key();
  if (!key) return;

  // 2, 3. The throttles.
  const core::WallTime now = core::clock().utc_now();
  const RolloutState state = seal_rollout_state();
  const auto last_check = time_of(state.lastCheckAt);
  const auto verified_at = time_of(state.sealVerifiedAt);
  const auto purge_clean = time_of(state.purgeCleanAt);
  bool go = true;
  if (last_check && now - *last_check < std::chrono::hours(kPurgeCheckEveryHours)) go = false;
  if (go && purge_clean && now - *purge_clean < std::chrono::days(kPurgeCleanPauseDays)) go = false;
  bool idle = false;
  if (go && !in_flight().compare_exchange_strong(idle, true)) go = false;
  if (go) {
    check(api, *key, now, verified_at);
    in_flight().store(false);
  }
  crypto::wipe(*key);
}

}  // namespace quillon::unprotected_passwords

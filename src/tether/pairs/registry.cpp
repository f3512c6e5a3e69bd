#include "tether/pairs/registry.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "app/logger.h"
#include "app/unreadable_file.h"
#include "core/rfc3339.h"
#include "core/clock.h"
#include "core/env.h"
#include "crypto/bytes.h"
#include "tether/identity/certificate.h"
#include "tether/state_files.h"
#include "zcrypt/container/container.h"
#include "zcrypt/key_slot.h"

namespace quillon::tether {

namespace {

constexpr const char* kTarget = "tether";
constexpr size_t kLabelChars = 64;
constexpr size_t kOsChars = 16;

struct PairsRegistry {
  PairEntries entries;
  std::set<std::string, std::less<>> declined;
};

std::mutex g_mu;
std::optional<PairsRegistry>& registry() {
  static auto* r = new std::optional<PairsRegistry>();
  return *r;
}

std::mutex g_warned_mu;
std::set<std::string, std::less<>>& warned() {
  static auto* s = new std::set<std::string, std::less<>>();
  return *s;
}

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, kTarget, text); }

std::string now_text() { return core::format_rfc3339(core::clock().utc_now()); }

std::string unicode_lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// The entries of pairs.zc, or none when the file is unreadable and could not
// be set aside (the registry then stays absent, so nothing writes over it).
std::optional<PairEntries> read_entries(const std::filesystem::path& path) {
  auto bytes = core::env().read_file_if_exists(path);
  if (bytes && !*bytes) return PairEntries{};
  std::string problem;
  core::Result<PairEntries> parsed = core::err("");
  if (!bytes) {
    problem = bytes.error();
    log(app::LogLevel::Warn, "pairs file read failed, starting empty: " + problem);
  } else {
    auto plain = zcrypt::zcrypt_open_container(crypto::as_bytes(**bytes), zcrypt::ContainerPayloadType::TetherPairs);
    // The key went away meanwhile (a sign-out): the file waits for it.
    if (!plain && !zcrypt::zcrypt_key_present()) return std::nullopt;
    parsed = plain ? pairs_file_parse(crypto::as_text(*plain)) : core::err(plain.error());
    if (plain) crypto::wipe(*plain);
    if (parsed) return std::move(*parsed);
    problem = parsed.error();
    log(app::LogLevel::Warn, "pairs file unreadable, starting empty (will re-ask): " + problem);
  }
  if (app::set_aside_unreadable_file(path, kTarget, problem).empty()) return std::nullopt;
  return PairEntries{};
}

}  // namespace

std::optional<PairAnswer> pair_answer_from_text(std::string_view text) {
  if (text == "yes") return PairAnswer::Yes;
  if (text == "no") return PairAnswer::No;
  if (text == "never") return PairAnswer::Never;
  if (text == "forget") return PairAnswer::Forget;
  return std::nullopt;
}

PairTrust tether_pair_state_compute(const Peer& peer) {
  std::optional<std::string> pinned;
  {
    std::lock_guard g(g_mu);
    if (!registry()) return PairTrust::NotPaired;
    auto it = registry()->entries.find(peer.device_fingerprint);
    if (it == registry()->entries.end() || it->second.decision != PairDecision::Yes) return PairTrust::NotPaired;
    pinned = it->second.deviceKey;
  }
  if (!pinned) return PairTrust::Unpinned;
  if (!peer.device_key || !peer.key_cert || !peer.cert_at) return PairTrust::Unproven;
  auto pinned_key = tether_key_decode(*pinned);
  auto certified = tether_cert_verify(peer, tether_now_ms());
  auto certified_key = certified ? tether_key_decode(*certified) : std::nullopt;
  if (pinned_key && certified_key && *pinned_key == *certified_key) return PairTrust::Pinned;
  return PairTrust::Changed;
}

PairingState tether_pair_state(const Peer& peer) {
  PairTrust code = tether_pair_state_compute(peer);
  if (code == PairTrust::Changed) return PairingState::Changed;
  if (code == PairTrust::Unproven) return PairingState::Unproven;
  std::lock_guard g(g_mu);
  if (!registry()) return PairingState::Unknown;
  auto it = registry()->entries.find(peer.device_fingerprint);
  if (it != registry()->entries.end())
    return it->second.decision == PairDecision::Yes ? PairingState::Paired : PairingState::Never;
  return registry()->declined.contains(peer.device_fingerprint) ? PairingState::Declined : PairingState::Pending;
}

bool tether_registry_is_known(std::string_view fingerprint) {
  std::lock_guard g(g_mu);
  if (!registry()) return false;
  auto it = registry()->entries.find(std::string(fingerprint));
  return it != registry()->entries.end() && it->second.decision == PairDecision::Yes;
}

bool tether_pairs_loaded() {
  std::lock_guard g(g_mu);
  return registry().has_value();
}

std::optional<std::string> tether_pinned_key(std::string_view fingerprint) {
  std::lock_guard g(g_mu);
  if (!registry()) return std::nullopt;
  auto it = registry()->entries.find(std::string(fingerprint));
  if (it == registry()->entries.end() || it->second.decision != PairDecision::Yes) return std::nullopt;
  return it->second.deviceKey;
}

bool tether_pairs_load() {
  if (tether_pairs_loaded()) return true;
  if (!zcrypt::zcrypt_key_present()) return false;
  auto path = tether_pairs_path();
  if (!path) return false;
  auto entries = read_entries(*path);
  if (!entries) return false;
  size_t yes = 0, never = 0;
  for (const auto& [fp, e] : *entries) (e.decision == PairDecision::Yes ? yes : never)++;
  log(app::LogLevel::Info, "pairs loaded: paired=" + std::to_string(yes) + " never=" + std::to_string(never));
  std::lock_guard g(g_mu);
  if (!registry()) registry() = PairsRegistry{std::move(*entries), {}};
  return true;
}

core::Status tether_pairs_save(const PairEntries& entries) {
  std::string plain = pairs_file_text(entries);
  auto sealed = zcrypt::zcrypt_seal_container(crypto::as_bytes(plain), zcrypt::ContainerPayloadType::TetherPairs);
  crypto::wipe(plain);
  if (!sealed) return core::err(sealed.error());
  auto path = tether_pairs_path();
  if (!path) return core::err("no account folder");
  return core::env().write_file_atomic(*path, crypto::as_text(*sealed));
}

PairEntries tether_pairs_snapshot() {
  std::lock_guard g(g_mu);
  return registry() ? registry()->entries : PairEntries{};
}

std::vector<std::pair<std::string, PairEntry>> tether_peer_list() {
  std::vector<std::pair<std::string, PairEntry>> out;
  {
    std::lock_guard g(g_mu);
    if (!registry()) return out;
    out.assign(registry()->entries.begin(), registry()->entries.end());
  }
  std::vector<std::string> keys;
  keys.reserve(out.size());
  for (const auto& [fp, e] : out) keys.push_back(unicode_lower(e.label));
  std::vector<size_t> order(out.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<std::pair<std::string, PairEntry>> sorted;
  sorted.reserve(out.size());
  for (size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

bool tether_pair_check(const std::vector<Peer>& phone_book) {
  if (!tether_pairs_loaded()) return false;
  bool changed = false;
  for (const auto& peer : phone_book) {
    auto pinned = [&]() -> std::optional<std::optional<std::string>> {
      std::lock_guard g(g_mu);
      if (!registry()) return std::nullopt;
      auto it = registry()->entries.find(peer.device_fingerprint);
      if (it == registry()->entries.end() || it->second.decision != PairDecision::Yes) return std::nullopt;
      return it->second.deviceKey;
    }();
    if (!pinned) continue;
    const std::string short_id = tether_short_id(peer.device_fingerprint);
    if (!*pinned) {
      auto key = tether_cert_verify(peer, tether_now_ms());
      if (!key) continue;
      std::lock_guard g(g_mu);
      if (!registry()) continue;
      auto it = registry()->entries.find(peer.device_fingerprint);
      if (it == registry()->entries.end() || it->second.decision != PairDecision::Yes || it->second.deviceKey)
        continue;
      PairEntries copy = registry()->entries;
      copy[peer.device_fingerprint].deviceKey = *key;
      copy[peer.device_fingerprint].pinnedAt = now_text();
      if (auto st = tether_pairs_save(copy); !st) {
        log(app::LogLevel::Warn, "pinning " + short_id + " failed: " + st.error());
        continue;
      }
      registry()->entries = std::move(copy);
      log(app::LogLevel::Info, "pinned device key for " + short_id);
      changed = true;
      continue;
    }
    if (tether_pair_state_compute(peer) != PairTrust::Changed) continue;
    bool first = false;
    {
      std::lock_guard g(g_warned_mu);
      first = warned().insert(peer.device_fingerprint).second;
    }
    if (first) {
      log(app::LogLevel::Warn,
          short_id + " changed (device key differs or certificate invalid) \u2014 links blocked until re-paired");
      changed = true;
    }
  }
  return changed;
}

core::Status tether_pair_record_answer(std::string_view fingerprint_in, PairAnswer answer,
                                       const std::vector<Peer>& phone_book) {
  const std::string fingerprint(fingerprint_in);
  std::string label, os;
  std::optional<std::string> certified;
  auto peer = std::find_if(phone_book.begin(), phone_book.end(),
                           [&](const Peer& p) { return p.device_fingerprint == fingerprint; });
  if (peer != phone_book.end()) {
    label = peer->label;
    os = peer->os;
    certified = tether_cert_verify(*peer, tether_now_ms());
  } else {
    std::lock_guard g(g_mu);
    if (registry()) {
      if (auto it = registry()->entries.find(fingerprint); it != registry()->entries.end()) {
        label = it->second.label;
        os = it->second.os;
      }
    }
  }

  std::lock_guard g(g_mu);
  if (!registry()) return core::err(kPairsNotLoaded);
  PairEntries copy = registry()->entries;
  if (answer == PairAnswer::Yes || answer == PairAnswer::Never) {
    PairEntry e;
    e.label = text_first_chars(label, kLabelChars);
    e.os = text_first_chars(os, kOsChars);
    e.decidedAt = now_text();
    if (answer == PairAnswer::Yes && certified) {
      e.deviceKey = certified;
      e.pinnedAt = e.decidedAt;
    }
    e.decision = answer == PairAnswer::Yes ? PairDecision::Yes : PairDecision::Never;
    copy[fingerprint] = std::move(e);
  } else {
    copy.erase(fingerprint);
  }
  if (copy != registry()->entries) {
    if (auto st = tether_pairs_save(copy); !st) return st;
    registry()->entries = std::move(copy);
  }
  if (answer == PairAnswer::No) registry()->declined.insert(fingerprint);
  else registry()->declined.erase(fingerprint);
  static constexpr const char* kNames[] = {"Yes", "No", "Never", "Forget"};
  log(app::LogLevel::Info,
      "pairing " + tether_short_id(fingerprint) + " -> " + kNames[static_cast<int>(answer)]);
  return {};
}

void tether_registry_clear() {
  {
    std::lock_guard g(g_mu);
    registry().reset();
  }
  std::lock_guard g(g_warned_mu);
  warned().clear();
}

void tether_changed_warned_forget(std::string_view fingerprint) {
  std::lock_guard g(g_warned_mu);
  warned().erase(std::string(fingerprint));
}

}  // namespace quillon::tether

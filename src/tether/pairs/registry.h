// The pair registry: this device's answers about the account's other
// devices, held in memory behind one lock and sealed in pairs.zc, and the
// rules that turn the answers, the phone book and the key certificates into
// a peer's verdicts.
//
// The registry is absent until loaded (tether_pairs_load, which needs the
// zcrypt key and an account folder) and absent again after the tether reset
// of sign-out and a user switch; while absent every peer is "unknown" and
// answers are refused. Present, it holds the entries (fingerprint to
// PairEntry) and the declined set (answered "no" in this process, never
// written). Writers copy the entries, save the copy while holding the lock
// and only then install it, so memory never holds an answer the file lacks.
// A second set, behind its own lock, keeps the "changed" warning to one line
// per peer.
//
// A pairs.zc that exists but does not read (or open) is set aside
// ("pairs.zc.invalid-<UTC time>", ERROR) at the failed load and the registry
// starts empty, asking again; the old answers are never written over.
//
// Log target "tether". Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "tether/api/peer.h"
#include "tether/pairs/pair_entry.h"

namespace quillon::tether {

enum class PairAnswer : uint8_t { Yes, No, Never, Forget };
// "yes", "no", "never", "forget"; none for another word.
std::optional<PairAnswer> pair_answer_from_text(std::string_view text);

inline constexpr const char* kPairsNotLoaded = "pairing answers not loaded yet (Z-Crypt key missing)";

PairTrust tether_pair_state_compute(const Peer& peer);
PairingState tether_pair_state(const Peer& peer);
bool tether_registry_is_known(std::string_view fingerprint);
bool tether_pairs_loaded();
// The device key pinned for a "yes" entry (none otherwise).
std::optional<std::string> tether_pinned_key(std::string_view fingerprint);

// Loads pairs.zc once; whether the registry is present afterwards.
bool tether_pairs_load();
core::Status tether_pairs_save(const PairEntries& entries);
PairEntries tether_pairs_snapshot();
// The entries sorted by label (Unicode lower case, then bytes; equal labels
// in fingerprint order), as (fingerprint, entry); empty while absent.
std::vector<std::pair<std::string, PairEntry>> tether_peer_list();

// The pin pass over a phone-book snapshot; whether anything changed.
bool tether_pair_check(const std::vector<Peer>& phone_book);

// Records an answer (the body of tether_pair_decide up to its log line):
// the peer's label, os and certificate come from the phone book first, then
// from its registry entry. Errors: kPairsNotLoaded, or the save's error.
core::Status tether_pair_record_answer(std::string_view fingerprint, PairAnswer answer,
                                       const std::vector<Peer>& phone_book);

// Drops the entries and the declined set and leaves the registry absent,
// and empties the changed-warned set (sign-out, user switch).
void tether_registry_clear();
void tether_changed_warned_forget(std::string_view fingerprint);

}  // namespace quillon::tether

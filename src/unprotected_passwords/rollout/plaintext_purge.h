// The plaintext purge check, after a clean sync pass: once the password
// store seals its entries, older readable copies of unprotected_passwords.json
// may remain among the backend's stored copies. The check proves that the
// live cloud copy is fully sealed and matches this device, waits out a grace
// period of 7 days from its first clean look, then asks the backend to audit
// the stored copies and purge the readable ones.
//
// It runs at most once a day (lastCheckAt), pauses a week after the backend
// reported no readable copies (purgeCleanAt), and only while the seal rollout
// is latched, the kind still travels as JSON, vault cloud sync is on and the
// zcrypt key is held. Every outcome is logged (target "sync/backup"); nothing
// reaches the pass's result. Runs on the pass's thread; one at a time.
#pragma once

#include <string>

#include "sync/sync_api.h"

namespace quillon::unprotected_passwords {

inline constexpr int kPurgeCheckEveryHours = 24;
inline constexpr int kPurgeCleanPauseDays = 7;
inline constexpr int kPurgeGraceDays = 7;

void plaintext_purge_check(const sync::SyncApi& api);

}  // namespace quillon::unprotected_passwords

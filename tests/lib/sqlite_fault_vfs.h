// A fault-injecting SQLite VFS for tests of what references.db leaves on disk
// when a write goes wrong: installed as the default VFS over the real one, it
// counts each file write and each file sync and can
//   - fail the Nth write or sync (the operation then has no effect);
//   - "lose power" right after the Nth write or sync: every write since its
//     file's last sync is undone (the old bytes and size come back), and every
//     later write, sync, truncation or removal fails until power_on().
// The counterpart of the FaultEnv for the one store that SQLite writes.
// Any thread; one lock.
#pragma once

#include <optional>

#include "support/fault_env.h"

namespace quillon::testing {

class SqliteFaultVfs {
 public:
  // Registers the VFS as SQLite's default; the destructor puts the previous
  // default back. One at a time.
  SqliteFaultVfs();
  ~SqliteFaultVfs();
  SqliteFaultVfs(const SqliteFaultVfs&) = delete;
  SqliteFaultVfs& operator=(const SqliteFaultVfs&) = delete;

  // Clears faults and counters; what is written from here on counts.
  void arm();
  // FaultOp::Write or FaultOp::Sync.
  void fail_nth(FaultOp op, int n);
  void lose_power_after(FaultOp op, int n);
  void power_on();
  int count(FaultOp op) const;
  bool power_lost() const;
};

}  // namespace quillon::testing

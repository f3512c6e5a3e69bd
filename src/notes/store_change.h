// One command's change of the notes store: the writer's working copy under
// the store's lock, saved by save() ("Save error: <e>") and otherwise
// discarded, so a command that fails half-way leaves the store as it was.
// Also the small pieces every command body shares: the vault key read when
// a step needs it, and "now" taken once per command. Internal to the module.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "crypto/bytes.h"
#include "notes/notes_store.h"
#include "sync/utc_stamp.h"
#include "vault/vault_session.h"

namespace quillon::notes {

class StoreChange {
 public:
  StoreChange() : w_(notes_store_lock()), now_(sync::utc_stamp_now()) {}
  ~StoreChange() {
    w_.discard();
    if (vault_key_) crypto::wipe(*vault_key_);
  }
  StoreChange(const StoreChange&) = delete;
  StoreChange& operator=(const StoreChange&) = delete;

  NotesData& data() { return w_.data(); }
  const std::string& now() const { return now_; }

  // The unlocked vault's key, read once on first need; none while locked.
  const std::optional<crypto::Key32>& vault_key() {
    if (!vault_read_) {
      vault_key_ = vault::vault_unlocked_key();
      vault_read_ = true;
    }
    return vault_key_;
  }

  // The store's save; its error behind `prefix`.
  core::Status save(std::string_view prefix = "Save error: ") {
    if (auto st = notes_save(std::move(w_)); !st) return core::err(std::string(prefix) + st.error());
    return {};
  }

 private:
  NotesStore::Writer w_;
  std::string now_;
  bool vault_read_ = false;
  std::optional<crypto::Key32> vault_key_;
};

}  // namespace quillon::notes

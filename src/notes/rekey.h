// The walks over locked notes and folders that the vault's content keys
// drive (vault/notes_walks.h hands them to the vault):
//
//   re-key  moves each locked item's sealed field onto a new content key:
//           "rotate" re-seals every field not yet under the new key id
//           (opened by its own key id, or the vault key without one);
//           "migrate" re-seals the fields without a key id (opened with the
//           vault key); "recover" re-seals the fields that do not open with
//           their own key, opening them with the previous vault key.
//   fold    moves plain references, figures and folded headings still kept
//           beside a locked note's sealed field into its payload (the
//           payload's own lists win), sealed again under the same key.
//
// Each holds the store's lock for the whole walk; before it rewrites
// notes.json it copies the file to "notes.json.pre-rekey-<UTC
// %Y%m%dT%H%M%SZ>.bak" (or "pre-fold-"), and when that copy fails nothing is
// changed. Items that are not locked are never touched: at rest they are
// sealed under the notes key, which content keys do not concern. Log target
// "notes/rekey". Any thread (the vault's unlock, rotation and recovery).
#pragma once

#include "core/result.h"
#include "crypto/bytes.h"
#include "vault/notes_walks.h"

namespace quillon::notes {

// Errors: "Refusing to rekey: backup copy failed: <e>", "Save after rekey
// failed: <e>".
core::Result<vault::RekeyCounts> notes_rekey_all(const vault::RekeyRequest& req);

// Errors: "Refusing to fold: backup copy failed: <e>", "Save after fold
// failed: <e>".
core::Status notes_fold_locked_extras(const crypto::Key32& vault_key);

// The walks and the locked-health scan as the vault takes them.
vault::NotesWalks notes_walks_for_vault();

}  // namespace quillon::notes

// The matcher's lists, read from the stores' own published records and
// prepared once per published list (a new list is prepared when the store
// publishes one; a keystroke reuses the prepared forms). The vault's list is
// there only while the vault is unlocked; no prepared login list holds a
// password. Any thread; each cache has its own lock.
#pragma once

#include <functional>

#include "core/result.h"
#include "smart_complete/smart_match.h"

namespace quillon::smart_complete {

core::Result<PreparedListPtr> snippets_prepared();
// The stores' records as the shared-word matcher reads them.
std::vector<SnippetRecord> snippet_match_records();
std::vector<GeniusRecord> genius_match_records();
core::Result<PreparedListPtr> genius_prepared();
// Enabled templates (disabled ones are left out while preparing).
core::Result<PreparedListPtr> templates_prepared();
// The unlocked vault's entries (null while locked, after the idle-lock
// check) and the open unprotected passwords (disabled ones left out).
core::Result<PreparedListPtr> vault_prepared();
core::Result<PreparedListPtr> unprotected_prepared();

// The lists a ranking reads, each as a source; an empty source gives none.
struct MatchSourceSet {
  std::function<core::Result<PreparedListPtr>()> snippets, genius, vault, unprotected, templates;
};
MatchSourceSet store_match_sources();

}  // namespace quillon::smart_complete

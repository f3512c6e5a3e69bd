#include "references/account_service.h"

#include "account/account_context.h"
#include "references/crossref/cooldown.h"
#include "references/ingest/ingest.h"
#include "references/ingest/reenrich.h"
#include "references/storage/connection.h"
#include "references/storage/storage_dir.h"
#include "references/thumbnail/thumbnail.h"
#include "references/thumbnail/thumbnail_queue.h"
#include "references/upkeep/search_lists_job.h"

namespace quillon::references {

namespace {

// A storage folder the settings name holds the account's PDFs and
// thumbnails; in a folder of the user's own choosing only those are its.
std::vector<account::OutsideDecl> outside_storage() {
  std::vector<account::OutsideDecl> out;
  if (auto named = references_named_storage_dir()) {
    account::OutsideDecl d{named->dir, {}};
    if (named->chosen_folder) d.owns = [](const std::string& name) { return references_storage_entry_is_library(name); };
    out.push_back(std::move(d));
  }
  return out;
}

// The library's background work ends while the account's library is still
// in place.
void stop_work() {
  references_ingest_stop();
  references_reenrich_stop();
  references_thumbnail_queue_drop();
  references_thumbnail_backfill_stop();
  references_search_lists_upkeep_stop();
}

}  // namespace

void references_account_wire() {
  account::service_register({.name = "references",
                             .folders = {"papers", "references_drops"},
                             // The library caches nothing outside references.db
                             // but what goes with its connection (the digests of
                             // the last synced document): the connection closes
                             // and the next use opens the file anew. The cooldown
                             // names the account's papers.
                             .stores = {{"references.db", references_db_close},
                                        {kCooldownFileName, crossref_cooldown_reset}},
                             .outside = outside_storage,
                             // The account keeps its search lists up to date.
                             .build = references_search_lists_upkeep_enable,
                             .stop = stop_work,
                             // The next account gets a re-enrichment pass of its own.
                             .destroy = references_reenrich_forget});
}

}  // namespace quillon::references

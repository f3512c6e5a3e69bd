#include "expansion/account_service.h"

#include "account/account_context.h"
#include "expansion/delivery/delivery_worker.h"
#include "snippets/snippet_store.h"

namespace quillon::expansion {

void expansion_account_wire() {
  // The last expansion's pasteboard restore still gives the person's
  // contents back before the account ends; the worker's thread ends with it.
  // Then the use counts not yet written (the expansions', kept in memory for
  // up to a second) go into the account's own snippets.json, before its
  // files move aside.
  account::service_register({.name = "expansion_delivery", .stop = [] {
                               expansion_delivery_stop();
                               (void)snippets::snippet_counts_flush();
                             }});
}

}  // namespace quillon::expansion

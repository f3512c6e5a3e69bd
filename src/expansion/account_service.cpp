#include "expansion/account_service.h"

#include "account/account_context.h"
#include "expansion/delivery/delivery_worker.h"

namespace quillon::expansion {

void expansion_account_wire() {
  // The last expansion's pasteboard restore still gives the person's
  // contents back before the account ends; the worker's thread ends with it.
  account::service_register({.name = "expansion_delivery", .stop = expansion_delivery_stop});
}

}  // namespace quillon::expansion

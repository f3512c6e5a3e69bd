#include "focus/account_service.h"

#include "account/account_context.h"
#include "focus/focus_store.h"

namespace quillon::focus {

void focus_account_wire() {
  account::service_register({.name = "focus", .stores = {{kFocusProfilesFile, focus_store_reset}}});
}

}  // namespace quillon::focus

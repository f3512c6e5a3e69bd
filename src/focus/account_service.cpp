#include "focus/account_service.h"

#include "account/account_context.h"
#include "focus/focus_enforcement.h"
#include "focus/focus_store.h"
#include "shell/app_handle.h"

namespace quillon::focus {

void focus_account_wire() {
  // A sign-in enforces the focus profile of the account signing in, and only
  // that: an enforcement of the previous account's profile ends.
  account::service_register({.name = "focus",
                             .deps = {"settings"},
                             .stores = {{kFocusProfilesFile, focus_store_reset}},
                             .build = [] {
                               shell::App* const* app = shell::global_app_handle().get();
                               focus_enforcement_follow_account(app ? *app : nullptr);
                             }});
}

}  // namespace quillon::focus

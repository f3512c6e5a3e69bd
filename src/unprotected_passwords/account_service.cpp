#include "unprotected_passwords/account_service.h"

#include "account/account_context.h"
#include "unprotected_passwords/unprotected_password_store.h"

namespace quillon::unprotected_passwords {

void unprotected_passwords_account_wire() {
  account::service_register({.name = "unprotected_passwords",
                             .files = {"unprotected_seal_rollout.json", "zc_rollout.json"},
                             // Reloaded at once: the list shows only what the
                             // file holds for the account now signed in.
                             .stores = {{"unprotected_passwords.json", unprotected_passwords_user_reset}}});
}

}  // namespace quillon::unprotected_passwords

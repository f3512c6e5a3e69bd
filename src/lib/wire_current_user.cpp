// The stores' view of the signed-in user: the account session.
#include "app/current_user.h"
#include "auth/auth_session.h"
#include "lib/wiring.h"

namespace quillon::lib {

void wire_current_user() { app::set_current_user_provider(auth::current_user_id); }

}  // namespace quillon::lib

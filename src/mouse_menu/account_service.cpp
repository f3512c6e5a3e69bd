#include "mouse_menu/account_service.h"

#include "account/account_context.h"
#include "mouse_menu/menu_store.h"

namespace quillon::mouse_menu {

void mouse_menu_account_wire() {
  account::service_register({.name = "mouse_menu", .stores = {{kMenuFile, mouse_menu_store_reset}}});
}

}  // namespace quillon::mouse_menu

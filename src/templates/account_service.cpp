#include "templates/account_service.h"

#include "account/account_context.h"
#include "templates/template_store.h"

namespace quillon::templates {

void templates_account_wire() {
  account::service_register({.name = "templates", .stores = {{"templates.json", templates_store_reset}}});
}

}  // namespace quillon::templates

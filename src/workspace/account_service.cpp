#include "workspace/account_service.h"

#include "account/account_context.h"
#include "workspace/store.h"

namespace quillon::workspace {

void workspace_account_wire() {
  account::service_register({.name = "workspace", .stores = {{kWorkspaceProfilesFile, workspace_store_reset}}});
}

}  // namespace quillon::workspace

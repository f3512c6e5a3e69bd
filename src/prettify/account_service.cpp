#include "prettify/account_service.h"

#include "account/account_context.h"
#include "prettify/prettify_boxes.h"

namespace quillon::prettify {

void prettify_account_wire() {
  account::service_register(
      {.name = "prettify", .files = {kBoxesFile}, .stores = {{kBoxesFile, [] { prettify_boxes_cell().reset(); }}}});
}

}  // namespace quillon::prettify

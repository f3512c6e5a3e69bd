#include "remember/account_service.h"

#include "account/account_context.h"

namespace quillon::remember {

void remember_account_wire() {
  account::service_register(
      {.name = "remember", .files = {"remember_screenshot.png", "remember_screenshot_meta.json"}});
}

}  // namespace quillon::remember

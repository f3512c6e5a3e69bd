#include "local_backend/functions.h"

namespace quillon::local_backend {

void register_builtin_functions(FunctionRegistry& registry) {
  // The function families join here as the features that call them arrive
  // (sync storage, ...).
  register_auth_functions(registry);
  register_account_functions(registry);
  register_usb_functions(registry);
  register_share_functions(registry);
  register_notes_key_functions(registry);
  register_ocr_functions(registry);
}

}  // namespace quillon::local_backend

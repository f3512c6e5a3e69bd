#include "local_backend/functions.h"

#include <algorithm>

namespace quillon::local_backend {

bool Function::allows(const std::string& method) const {
  return std::find(methods.begin(), methods.end(), method) != methods.end();
}

void register_builtin_functions(FunctionRegistry& registry) {
  // The function families join here as the features that call them arrive.
  register_auth_functions(registry);
  register_account_functions(registry);
  register_usb_functions(registry);
  register_sync_functions(registry);
  register_share_functions(registry);
  register_notes_key_functions(registry);
  register_ocr_functions(registry);
  register_prettify_functions(registry);
  register_tether_functions(registry);
}

}  // namespace quillon::local_backend

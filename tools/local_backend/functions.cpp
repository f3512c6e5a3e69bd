#include "local_backend/functions.h"

namespace quillon::local_backend {

void register_builtin_functions(FunctionRegistry& registry) {
  // The function families join here as the features that call them arrive
  // (the account functions, sync storage, ...).
  (void)registry;
}

}  // namespace quillon::local_backend

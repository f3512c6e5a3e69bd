#include "shell/app_handle.h"

namespace quillon::shell {

core::SetOnce<App*>& global_app_handle() {
  static auto* cell = new core::SetOnce<App*>();  // lives for the process
  return *cell;
}

}  // namespace quillon::shell

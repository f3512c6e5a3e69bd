#include "settings/runtime/modifier_overlay_flag.h"

namespace quillon::settings {

std::atomic<bool>& modifier_overlay_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace quillon::settings

#include "expansion/delivery/newline_flash.h"

#include <nlohmann/json.hpp>

#include "indicators/indicators.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"

namespace quillon::expansion {

void newline_indicator_flash() {
  if (!indicators::newline_indicator_shown() || !shell::global_app_handle().is_set()) return;
  if (!shell::window_find("newline-indicator")) return;
  shell::emit_to("newline-indicator", "newline-indicator-flash", nullptr);
}

}  // namespace quillon::expansion

#include "lib/window_listeners.h"

#include "windows/window_access.h"

#ifdef QUILLON_PAGE_CHANNEL
#include "shell/ipc.h"
#endif

namespace quillon::lib {

bool window_listeners_install() {
#ifdef QUILLON_PAGE_CHANNEL
  shell::listen_global("window-ready",
                       [](const std::string&, const nlohmann::json& payload) { windows::on_window_ready(payload); });
  shell::listen_global("layer-painted",
                       [](const std::string&, const nlohmann::json& payload) { windows::on_layer_painted(payload); });
  return true;
#else
  return false;
#endif
}

}  // namespace quillon::lib

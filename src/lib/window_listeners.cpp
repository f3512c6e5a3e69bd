#include "lib/window_listeners.h"

#include "element_hints/hints.h"
#include "highlight/modal_entry.h"
#include "madness/mode.h"
#include "power_user/mode.h"
#include "shell/ipc_events.h"
#include "windows/window_access.h"

namespace quillon::lib {

void window_listeners_install() {
  shell::listen_global("window-ready",
                       [](const std::string&, const nlohmann::json& payload) {
                         windows::on_window_ready(payload);
                         // A command overlay created while modal editing runs gets its state.
                         if (payload.is_object() && payload.contains("label") && payload["label"].is_string())
                         {
                           madness::madness_overlay_ready(payload["label"].get<std::string>());
                           power_user::power_user_overlay_ready(payload["label"].get<std::string>());
                           highlight::highlight_overlay_ready(payload["label"].get<std::string>());
                         }
                       });
  shell::listen_global("element-hints-drawn", [](const std::string&, const nlohmann::json& payload) {
    element_hints::element_hints_drawn_listener(payload);
  });
  shell::listen_global("layer-painted",
                       [](const std::string&, const nlohmann::json& payload) { windows::on_layer_painted(payload); });
}

}  // namespace quillon::lib

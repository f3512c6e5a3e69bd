#include "platform/host/sim_desktop.h"

#include "platform/host/pasteboard.h"
#include "platform/host/permissions.h"
#include "platform/host/screen_images.h"

namespace quillon::platform::host {

PasteboardService& SimDesktop::pasteboard() { return general_pasteboard_host(); }

ScreenImageService& SimDesktop::screen_images() { return host::screen_images(); }

PermissionService& SimDesktop::permissions() { return permissions_host(); }

SimDesktop* sim_desktop() { return dynamic_cast<SimDesktop*>(&desktop()); }

ControlResponse sim_desktop_refusal() { return ControlResponse{501, {{"error", "simulated desktop only"}}}; }

ControlHandler sim_desktop_only(ControlHandler handler) {
  return [handler = std::move(handler)](const ControlRequest& request) {
    if (!sim_desktop()) return sim_desktop_refusal();
    return handler(request);
  };
}

StateContributor sim_desktop_state(StateContributor contributor) {
  return [contributor = std::move(contributor)](nlohmann::json& state) {
    if (sim_desktop()) contributor(state);
  };
}

}  // namespace quillon::platform::host

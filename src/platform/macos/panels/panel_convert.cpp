#include "platform/macos/panels/panel_convert.h"

#include <string>

#include "platform/host/panels_objc_runtime.h"
#include "platform/host/panels.h"
#include "app/logger.h"
#include "platform/macos/panels/panel_classes.h"

namespace quillon::platform::macos {

bool panel_convert_nonactivating(host::NativeWindow& window, int64_t level, PanelFocus focus) {
  const bool focusable = focus == PanelFocus::Focusable;
  host::ObjcRuntime& rt = host::objc_runtime();
  bool swapped = false;
  const host::ObjcClass* current = window.object_class();
  if (const host::ObjcClass* panel = panel_class(focusable)) {
    size_t current_size = rt.instance_size(current);
    size_t panel_size = rt.instance_size(panel);
    if (current_size == panel_size) {
      window.object_set_class(panel);
      swapped = true;
    } else {
      app::session_log_line(app::LogLevel::Warn, "mac/panel",
               "class swap refused: instance sizes differ (" + std::to_string(current_size) + " vs " +
                   std::to_string(panel_size) + ")");
    }
  }
  window.set_style_mask(window.style_mask() | host::kStyleNonactivatingPanel);
  if (window.responds_to("_setPreventsActivation:")) {
    window.set_prevents_activation(true);
  } else {
    app::session_log_line(app::LogLevel::Warn, "mac/panel", "_setPreventsActivation: unavailable — clicks may activate the app");
  }
  window.set_level(level);
  window.set_collection_behavior(kOverlayCollectionBehavior);
  window.set_hides_on_deactivate(false);
  window.set_sharing_type(host::kSharingNone);
  if (swapped) {
    window.set_floating_panel(true);
    window.set_becomes_key_only_if_needed(!focusable);
  }
  return swapped;
}

}  // namespace quillon::platform::macos

#include "platform/macos/inject/send_paste_chord.h"

#include "app/logger.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"

namespace quillon::platform::macos {

core::Status send_paste_chord() {
  if (app::log_enabled(app::LogLevel::Debug))
    app::session_log_line(app::LogLevel::Debug, "expansion", "paste chord: method=cmd_v");
  SyntheticInputScope raised;
  return mac_key_tap_cmd_v();
}

}  // namespace quillon::platform::macos

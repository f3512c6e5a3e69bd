#include "platform/macos/inject/send_paste_chord.h"

#include <thread>

#include "app/logger.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"

namespace quillon::platform::macos {

core::Status send_paste_chord() {
  if (app::log_enabled(app::LogLevel::Debug))
    app::session_log_line(app::LogLevel::Debug, "expansion", "paste chord: method=cmd_v");
  SyntheticInputScope raised;
  core::Status posted = mac_key_tap_cmd_v();
  // The system's input pipeline was just woken to deliver the chord, often
  // onto this processor: give it the processor now rather than after the
  // caller's bookkeeping, so the paste is not held up behind it.
  std::this_thread::yield();
  return posted;
}

}  // namespace quillon::platform::macos

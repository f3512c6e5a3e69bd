#include "expansion/genius_form.h"

#include <unistd.h>

#include "expansion/expansion_check.h"
#include "platform/macos/workspace/frontmost_app.h"

namespace quillon::expansion {

std::atomic<bool>& genius_form_active() {
  static std::atomic<bool> a{false};
  return a;
}

std::atomic<int32_t>& genius_target_pid() {
  static std::atomic<int32_t> p{0};
  return p;
}

void genius_form_set(bool active) {
  if (active) {
    int32_t pid = platform::macos::front_pid();
    if (pid > 0 && pid != static_cast<int32_t>(::getpid())) genius_target_pid().store(pid);
  } else {
    genius_builder_open().store(false);
  }
  genius_form_active().store(active);
}

}  // namespace quillon::expansion

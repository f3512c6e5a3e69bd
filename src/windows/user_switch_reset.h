// The windows after a user switch: every open web-view window other than
// "main" and "popup" belongs to the previous account's session. Windows that
// were converted into panels stay open and are hidden (the page reloads on
// its own at "user-switched"); every other one is destroyed. The ready mark
// of each is forgotten, so a window created again waits for its own
// "window-ready". Logs "user switch: destroyed <n>/<collected> non-main
// windows (kept+reloaded <k> panel windows)" at INFO, target "windows".
// Any thread (window calls reach the shell, which posts native work to the
// main thread).
#pragma once

#include <cstddef>

namespace quillon::windows {

struct UserSwitchWindowReset {
  size_t collected = 0;
  size_t destroyed = 0;
  size_t kept = 0;
};

UserSwitchWindowReset windows_reset_after_user_switch();

}  // namespace quillon::windows

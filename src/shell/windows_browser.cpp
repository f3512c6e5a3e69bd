#include "shell/windows_browser.h"

#include <cstdlib>
#include <memory>

#include "core/env.h"
#include "shell/app.h"
#include "shell/shell_threads.h"
#include "shell/windows.h"

namespace quillon::shell {

std::string window_url(const App& app, const Window& window) {
  return app.base_url() + window.page_path() + "#key=" + app.secret();
}

bool window_open_in_browser(const App& app, const Window& window) {
  if (!core::env().variable_text("DISPLAY")) return false;
  auto started = core::env().start_process({.argv = {"xdg-open", window_url(app, window)}});
  if (!started) return false;
  // Reaped on a thread of the shell's group so no zombie is left (the
  // browser started either way).
  (void)shell_threads().spawn_named("browser-wait", [p = std::shared_ptr<core::Process>(std::move(*started))] {
    (void)p->wait();
  });
  return true;
}

}  // namespace quillon::shell

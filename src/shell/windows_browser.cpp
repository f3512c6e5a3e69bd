#include "shell/windows_browser.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include "shell/app.h"
#include "shell/shell_threads.h"
#include "shell/windows.h"

extern char** environ;

namespace quillon::shell {

std::string window_url(const App& app, const Window& window) {
  return app.base_url() + window.page_path() + "#key=" + app.secret();
}

bool window_open_in_browser(const App& app, const Window& window) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  std::string url = window_url(app, window);
  std::string tool = "xdg-open";
  char* argv[] = {tool.data(), url.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "xdg-open", &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  // Reaped on a thread of the shell's group so no zombie is left (the
  // browser started either way).
  (void)shell_threads().spawn_named("browser-wait", [pid] {
    int st = 0;
    waitpid(pid, &st, 0);
  });
  return true;
}

}  // namespace quillon::shell

#include "lib/background_threads.h"
#include "workspace/tab_server.h"

#include <algorithm>
#include <utility>

#include "ai_indicator/ai_indicator.h"
#include "ocr/ocr_threads.h"
#include "app/deferred_save.h"
#include "app/logger.h"
#include "auth/auth_threads.h"
#include "accountability/accountability_timer.h"
#include "commands/runtime.h"
#include "element_hints/worker.h"
#include "expansion/delivery/delivery_worker.h"
#include "autorun/autorun_runner.h"
#include "chains/chain_runner.h"
#include "focus/focus_enforcement.h"
#include "quicklaunch/quicklaunch_commands.h"
#include "quicklaunch/quicklaunch_open.h"
#include "focus/focus_server.h"
#include "keyboard/input_watchdog.h"
#include "madness/mode.h"
#include "notes/image_sync.h"
#include "power_user/state.h"
#include "keyboard/hook_worker_pool.h"
#include "platform/host/host_threads.h"
#include "platform/macos/macos_threads.h"
#include "shell/shell_threads.h"
#include "smart_complete/pick_threads.h"
#include "sync/sync_loop.h"
#include "snippets/snippet_from_selection.h"
#include "snippets/snippet_store.h"
#include "tether/mod/runtime.h"
#include "tether/prompt/prompt.h"
#include "usb_login/usb_login_threads.h"
#include "lib/wiring.h"
#include "vault/yubikey/hmac_wrap.h"
#include "windows/windows_threads.h"

namespace quillon::lib {

core::ThreadGroup& startup_thread_group() {
  static auto* g = new core::ThreadGroup("startup");  // never destroyed: start-up may still run at exit
  return *g;
}

std::vector<std::string> background_threads_stop(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  auto left = [&] {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  };
  std::vector<std::string> busy;
  keyboard::input_watchdog_stop();
  element_hints::element_hints_worker_stop();
  focus::focus_server_stop();
  workspace::tab_server().stop();
  focus::focus_threads_end();
  (void)chains::chain_request_abort("exit");
  autorun::autorun_request_abort("exit");
  accountability::accountability_timer_stop_for_exit();
  sync::sync_loop_stop_for_exit();
  tether_ticker_stop();
  // The relay task ends with its generation (within a second) and starts
  // nothing after it.
  tether::tether_stop_for_exit();
  pickers_stop();
  // A pending pasteboard restore runs now: the person's contents come back
  // before the exit.
  expansion::expansion_delivery_stop();
  // Start-up first: its workers may still start work in the other groups.
  std::pair<const char*, core::ThreadGroup*> groups[] = {
      {"startup", &startup_thread_group()},
      {"madness", &madness::madness_threads()},
      {"power-user", &power_user::power_user_threads()},
      {"windows", &windows::windows_threads()},
      {"auth", &auth::auth_threads()},
      {"usb-login", &usb_login::usb_login_threads()},
      {"yubikey", &vault::yubikey::yubikey_threads()},
      {"snippet-from-selection", &snippets::snippet_from_selection_threads()},
      {"hook-short", &keyboard::hook_short_threads()},
      {"smart-complete", &smart_complete::smart_complete_threads()},
      {"ocr", &ocr::ocr_threads()},
      {"ai-indicator", &ai_indicator::ai_indicator_threads()},
      {"shell", &shell::shell_threads()},
      {"mac", &platform::macos::macos_threads()},
      {"host", &platform::host::host_threads()},
      {"input-watchdog", &keyboard::input_watchdog_threads()},
      {"focus", &focus::focus_threads()},
      {"autorun", &autorun::autorun_threads()},
      {"chains", &chains::chain_threads()},
      {"quicklaunch", &quicklaunch::quicklaunch_threads()},
      {"pickers", &picker_threads()},
      {"quicklaunch-indicator", &quicklaunch::quicklaunch_indicator_threads()},
      {"accountability", &accountability::accountability_threads()},
      {"sync", &sync::sync_threads()},
      {"tether-prompt", &tether::tether_prompt_threads()},
      {"notes-img-sync", &notes::image_sync().threads()},
      // Last: the stores' deferred saves (use counts) write at once when told
      // to stop, after the work that counts has ended.
      {"deferred-save", &app::deferred_save_threads()},
  };
  // Every sleeper wakes now: nothing waits out a delay at exit.
  for (auto& [name, group] : groups) group->request_stop();
  for (auto& [name, group] : groups)
    if (!group->wait_idle_for(left())) busy.emplace_back(name);
  if (!commands::runtime_shutdown(left())) busy.emplace_back("runtime");
  // A count that came after its deferred save had run (a failure is logged).
  (void)snippets::snippet_counts_flush();
  for (const auto& name : busy)
    app::session_log_line(app::LogLevel::Warn, "shutdown", "threads still busy at exit: " + name);
  return busy;
}

}  // namespace quillon::lib

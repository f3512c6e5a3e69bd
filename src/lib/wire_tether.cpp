// Tether's wiring: the run time for its runs and its 60-second ticker, the
// shell's events and the prompt window, and the transports' call points.
// The LAN side's discovery and direct sessions and the relay are not built
// yet: the LAN side starts without discovery (so no device is ever seen on
// the network and no session opens), and the relay task ends at once.
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <mutex>

#include "commands/runtime.h"
#include "commands/runtime_asio.h"
#include "lib/wiring.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"
#include "tether/tether_parts.h"
#include "windows/window_access.h"

namespace quillon::lib {

namespace {

namespace asio = boost::asio;

constexpr const char* kPromptWindow = "tether-prompt";
// Where the prompt shows: the top-right corner of the main display.
constexpr int32_t kPromptWidth = 380;
constexpr int32_t kPromptMargin = 24;

std::mutex g_ticker_mu;
std::shared_ptr<asio::steady_timer>& ticker() {
  static auto* t = new std::shared_ptr<asio::steady_timer>();
  return *t;
}

void ticker_arm(std::shared_ptr<asio::steady_timer> timer, std::chrono::seconds period, std::function<void()> tick) {
  timer->expires_after(period);
  timer->async_wait([timer, period, tick](const boost::system::error_code& ec) {
    if (ec) return;  // cancelled at exit
    tick();
    ticker_arm(timer, period, tick);
  });
}

core::Status ticker_start(std::chrono::seconds period, std::function<void()> tick) {
  auto io = commands::runtime_io_context();
  if (!io) return core::err(io.error());
  std::lock_guard g(g_ticker_mu);
  if (ticker()) ticker()->cancel();
  ticker() = std::make_shared<asio::steady_timer>(**io);
  ticker_arm(ticker(), period, std::move(tick));
  return {};
}

}  // namespace

void tether_ticker_stop() {
  std::lock_guard g(g_ticker_mu);
  if (ticker()) ticker()->cancel();
  ticker().reset();
}

void wire_tether(shell::App& app) {
  shell::App* a = &app;
  tether::TetherParts p;
  p.spawn = [](std::function<void()> task) { return commands::runtime_spawn_blocking(std::move(task)); };
  p.start_ticker = ticker_start;
  p.app_running = [] { return shell::global_app_handle().is_set(); };
  p.emit_to_all = [](std::string_view event, const nlohmann::ordered_json& payload) {
    shell::emit_ordered(std::string(event), payload);
  };
  p.prompt_window.open = [a]() -> core::Result<bool> {
    auto w = windows::window_get_or_create(*a, kPromptWindow);
    if (!w) return core::err(w.error());
    return (*w)->visible();
  };
  p.prompt_window.bring_up = [] {
    auto w = shell::window_find(kPromptWindow);
    if (!w) return;
    w->set_position(shell::kDesktopWidth - kPromptWidth - kPromptMargin, kPromptMargin);
    w->set_always_on_top(true);
    w->show();
    w->set_focus();
  };
  p.prompt_window.focus = [] {
    if (auto w = shell::window_find(kPromptWindow)) w->set_focus();
  };
  p.prompt_window.notify = [] { shell::emit_to(kPromptWindow, "tether-prompt", nullptr); };
  p.prompt_window.close = [] {
    if (auto w = shell::window_find(kPromptWindow)) w->hide();
  };
  // The LAN side without discovery: nothing is advertised or dialed.
  p.lan_start = [](const tether::SessionKeysPtr& keys, uint64_t) -> core::Result<tether::LanSide> {
    return tether::LanSide{keys, nullptr, nullptr};
  };
  // No relay connection exists yet: its task ends at once and stopping it
  // has nothing to close.
  p.relay_run = [](uint64_t) {};
  p.relay_stop = [] {};
  tether::tether_parts_set(std::move(p));
}

}  // namespace quillon::lib

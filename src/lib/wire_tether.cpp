// Tether's wiring: the run time for its runs and its 60-second ticker, the
// shell's events, the prompt window and the overlay windows, the desktop
// the push and the drop use (front application, selection, feedback, the
// expansion pipeline, the pointer), and the transports: the relay, and the
// LAN side (multicast discovery on the interfaces tether_lan.json picks, and
// direct sessions).
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <mutex>

#include "app/logger.h"
#include "commands/runtime.h"
#include "core/clock.h"
#include "cursor_follower/cursor_follower.h"
#include "expansion/delivery/cursor_pipeline.h"
#include "expansion/delivery/expansion_timing.h"
#include "image_paster/image_paster_state.h"
#include "parser/durozivevo.h"
#include "smart_complete/popup_placement.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/pointer/mouse_clicks.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/system/osascript.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "platform/macos/workspace/running_apps.h"
#include "tether/mod/threads.h"
#include "tether/relay/relay_task.h"
#include "typing_feedback/musical_notes.h"
#include "window_picker/running_windows.h"
#include "windows/action_feedback.h"
#include "commands/runtime_asio.h"
#include "lib/wiring.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"
#include "tether/lan/discovery.h"
#include "tether/tether_parts.h"
#include "windows/window_access.h"

namespace quillon::lib {

namespace {

namespace asio = boost::asio;

constexpr const char* kPromptWindow = "tether-prompt";
// The Finder's selection, one POSIX path a line (folders end with "/").
constexpr std::string_view kFinderSelectionScript =
    "tell application \"Finder\"\n"
    "set out to \"\"\n"
    "repeat with i in (get selection)\n"
    "set out to out & POSIX path of (i as alias) & linefeed\n"
    "end repeat\n"
    "return out\n"
    "end tell";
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

tether::OverlayWindowOps overlay_ops(shell::App* a) {
  namespace mac = platform::macos;
  tether::OverlayWindowOps o;
  o.missing = [](const std::string& label) { return cursor_follower::webview_window_missing(label); };
  o.ensure_ready = [a](const std::string& label) -> core::Status {
    auto w = windows::window_ensure_ready(*a, label);
    if (!w) return core::err(w.error());
    return {};
  };
  o.show = [](const std::string& label, int32_t y_offset, int32_t width, int32_t height, int32_t order) {
    cursor_follower::cursor_follower_track(label, y_offset, width, height, order, false);
    if (auto w = shell::window_find(label)) mac::overlay_panel_show(mac::PanelTarget{w->label(), w->native()});
  };
  o.hide = [](const std::string& label) {
    cursor_follower::cursor_follower_untrack(label);
    if (auto w = shell::window_find(label)) mac::overlay_panel_hide(mac::PanelTarget{w->label(), w->native()});
  };
  o.emit = [](const std::string& label, std::string_view event, const nlohmann::ordered_json& payload) {
    shell::emit_to(label, std::string(event), payload);
  };
  o.shown_note = [](const std::string& label, bool cold, core::SteadyTime requested) {
    cursor_follower::log_indicator_shown(label, cold, requested);
  };
  return o;
}

tether::DeskOps desk_ops(shell::App* a) {
  namespace mac = platform::macos;
  tether::DeskOps d;
  d.feedback = [a](std::string_view style, const std::string& text) {
    const bool fail = style == "fail";
    if (fail) typing_feedback::play_two_note_cue_async();
    windows::ActionFeedbackRequest req;
    req.label = text;
    req.style = std::string(style);
    req.duration_ms = fail ? windows::kFeedbackFailDurationMs : windows::kFeedbackDurationMs;
    auto st = tether::tether_work_threads().spawn([a, req] { windows::action_feedback_present(*a, req); });
    if (!st) app::session_log_line(app::LogLevel::Warn, "tether", "feedback could not start: " + st.error());
  };
  d.front_app = [] {
    tether::FrontApp f;
    f.pid = mac::front_pid();
    if (f.pid == 0) return f;
    if (auto id = window_picker::running_app_identity(f.pid)) f.bundle_id = id->bundle_id;
    f.focused_role = mac::focused_element_role(f.pid).value_or("");
    return f;
  };
  d.selected_text = []() -> core::Result<std::string> {
    auto got = mac::textacq_get_selected_text(false);
    if (!got) return core::err(got.error());
    return std::move(got->text);
  };
  d.pasteboard_has_file = [] { return mac::textacq_files_on_pasteboard(); };
  d.activate_app = [](int32_t pid) { (void)mac::activate_app_by_pid(pid); };
  d.finder_selection = [](tether::ToolRun& ran) -> core::Result<std::string> {
    auto run = mac::osascript_run({"-e", std::string(kFinderSelectionScript)});
    if (!run) return core::err(run.error());
    ran.started = true;
    ran.exit_code = run->exit_code;
    if (!run->exit_code || *run->exit_code != 0) return core::err("osascript failed");
    return std::move(run->output);
  };
  d.deliver_text = [](const std::string& text) {
    expansion::expansion_timing_begin("tether", core::clock().now());
    return expansion::cursor_expansion_pipeline(text, 0, false);
  };
  d.pointer = [] {
    auto [x, y] = mac::cursor_location_pixels();
    return std::pair<double, double>{double(x), double(y)};
  };
  d.replay_click = [] {
    auto [x, y] = mac::cursor_location_pixels();
    mac::SyntheticInputScope injecting;
    (void)mac::mouse_click_at(0, x, y);
  };
  d.clicks_taken = [] {
    return parser::holy_parser_active() || image_paster::image_paster_active() || smart_complete::input_modes_busy();
  };
  return d;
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
  // Multicast DNS on every usable interface and direct sessions over TCP.
  p.lan_start = [](const tether::SessionKeysPtr& keys, uint64_t generation) {
    return tether::tether_lan_start(keys, generation, tether::tether_lan_default_seams());
  };
  // The relay task watches its generation; a stop has nothing else to close.
  p.relay_run = tether::tether_relay_run;
  p.relay_stop = [] {};
  p.overlay = overlay_ops(a);
  p.desk = desk_ops(a);
  tether::tether_parts_set(std::move(p));
}

}  // namespace quillon::lib

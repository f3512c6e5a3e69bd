#include "lib/app_run.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/data_folder.h"
#include "app/logger.h"
#include "auth/auth_file.h"
#include "commands/dispatcher.h"
#include "context/generated_context.h"
#include "core/console.h"
#include "core/env.h"
#include "core/heap.h"
#include "core/panic.h"
#include "digest/session_digest.h"
#include "core/thread.h"
#include "lib/app_setup.h"
#include "lib/background_threads.h"
#include "lib/startup_steps.h"
#include "lib/keyboard_listener_worker.h"
#include "lib/wiring.h"
#include "platform/host/yubikey_routes.h"
#include "platform/host/audio_routes.h"
#include "platform/host/control_server.h"
#include "platform/host/desktop_routes.h"
#include "platform/host/dialog_routes.h"
#include "platform/host/input_routes.h"
#include "platform/host/machine_routes.h"
#include "platform/host/terminal.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/tap/input_taps_start.h"
#include "shell/app.h"
#include "shell/builder.h"
#include "shell/ipc.h"
#include "shell/single_instance.h"

namespace quillon::lib {

namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;

// SIGTERM and SIGINT are exit requests with code 0: a person stopping the
// program in a terminal gets the graceful end. main blocks both before any
// thread starts; this thread takes them. At exit it is told to stop (a flag
// and a SIGTERM aimed at it) and joined.
struct SignalThread {
  std::optional<core::NamedThread> thread;
  std::atomic<pthread_t> tid{};
  std::atomic<bool> started{false};
  std::atomic<bool> stop{false};
};

SignalThread& signal_thread() {
  static auto* t = new SignalThread;
  return *t;
}

void start_signal_thread(shell::App& app) {
  shell::App* a = &app;
  auto& st = signal_thread();
  auto started = core::spawn_thread("signals", core::kDefaultThreadStack, [a, &st] {
    st.tid.store(pthread_self());
    st.started.store(true);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    while (!st.stop.load()) {
      int sig = 0;
      if (sigwait(&set, &sig) == 0 && !st.stop.load()) a->request_exit(0);
    }
  });
  if (!started) {
    core::print_err("[Shell] signal thread failed: {}", started.error());
    return;
  }
  st.thread = std::move(*started);
}

void stop_signal_thread() {
  auto& st = signal_thread();
  if (!st.thread || !st.thread->joinable()) return;
  st.stop.store(true);
  // Until the thread has read its id it has not reached sigwait: the flag
  // alone ends it then.
  while (!st.started.load()) std::this_thread::yield();
  pthread_kill(st.tid.load(), SIGTERM);
  st.thread->join();
}

void start_host_control(shell::App& app) {
  const auto port_text = core::env().variable_text("QUILLON_HOST_CONTROL");
  if (!port_text) return;
  int port = std::atoi(port_text->c_str());
  if (port < 0 || port > 65535 || (port == 0 && *port_text != "0")) {
    core::print_err("[Host] invalid QUILLON_HOST_CONTROL: {}", *port_text);
    return;
  }
  shell::App* a = &app;
  // The messages sent to pages so far: [{seq, name, target, payload}], only
  // those after ?after=<seq> when given; each payload's members in the
  // order the page received them.
  platform::host::control_route("GET", "/events", [](const platform::host::ControlRequest& r) {
    uint64_t after = 0;
    net::HttpRequest q;
    q.query = r.query;
    if (auto a = q.query_param("after")) after = std::strtoull(a->c_str(), nullptr, 10);
    // Each payload as the pages received it, its members in their order.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& e : shell::event_log_after(after)) {
      nlohmann::ordered_json payload =
          e.payload_text.empty() ? nlohmann::ordered_json(e.payload) : nlohmann::ordered_json::parse(e.payload_text);
      out.push_back({{"seq", e.seq}, {"name", e.name}, {"target", e.target}, {"payload", std::move(payload)}});
    }
    platform::host::ControlResponse res;
    res.body_text = out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return res;
  });
  platform::host::control_route("POST", "/exit", [a](const platform::host::ControlRequest& r) {
    int code = r.json().value("code", 0);
    // Asked only after the answer went out, so the caller sees it.
    return platform::host::ControlResponse{200, {{"ok", true}}, [a, code] { a->request_exit(code); }};
  });
  platform::host::register_desktop_control_routes();
  platform::host::register_input_control_routes();
  platform::host::register_dialog_control_routes();
  platform::host::register_audio_control_routes();
  platform::host::register_machine_control_routes();
  platform::host::register_yubikey_control_routes();
  platform::host::register_terminal_control_routes();
  // Port 0 takes a free one: a caller that picked a port itself may lose it
  // to another process before the server binds. The line names the port.
  auto bound = platform::host::control_server_start(static_cast<uint16_t>(port));
  if (!bound) core::print_err("[Host] control server failed: {}", bound.error());
  else core::print_out("[Host] control server on 127.0.0.1:{}", *bound);
}

}  // namespace

void panic_hook(const std::string& description) {
  app::session_log_line_fatal("panic", "SESSION_END_CRASH " + description);
}

namespace {

std::optional<std::filesystem::path> running_executable() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

// Starts `exe` as the fresh copy and asks this instance to exit with code 0.
core::Status restart_from(shell::App& app, const std::filesystem::path& exe) {
  // The copy starts with no arguments, this environment and working folder,
  // and waits for this instance's lock before its own single-instance check.
  // It runs in a session of its own and is never waited for: this instance
  // is about to end.
  auto started = core::env().start_process(
      {.argv = {exe.string()}, .env = {{std::string(shell::kRestartWaitEnv), "1"}}, .new_session = true});
  if (!started) return core::err("Failed to spawn new instance: " + started.error());
  app.request_exit(0);
  return {};
}

}  // namespace

core::Status restart_with_fresh_copy(shell::App& app) {
  auto exe = running_executable();
  if (!exe) return core::err("Failed to find the program");
  return restart_from(app, *exe);
}

void single_instance_on_second_launch(shell::App& app, const std::vector<std::string>&,
                                      const std::string&) {
  core::print_out("[SingleInstance] New instance detected, restarting with fresh instance...");
  // Without the program's own path there is nothing to start: this
  // instance ends quietly.
  auto exe = running_executable();
  if (!exe) {
    app.request_exit(0);
    return;
  }
  if (auto s = restart_from(app, *exe); s) {
    core::print_out("[SingleInstance] Spawned new instance successfully");
  } else {
    core::print_err("[SingleInstance] {}", s.error());
    app.request_exit(0);
  }
}

void app_on_run_event(shell::App&, const shell::RunEvent& event) {
  if (event.kind != shell::RunEvent::Kind::Exit) return;
  // No thread is left running unowned: the signal thread is joined and the
  // modules' thread groups are waited for (bounded).
  stop_signal_thread();
  (void)background_threads_stop();
  app::session_log_line(app::LogLevel::Info, "session", "SESSION_END_GRACEFUL");
  if (auto log = app::session_log_path()) digest::session_digest_write(*log);
}

void app_run() {
  // Before any thread: the idle program's resident memory then does not
  // depend on the order in which start-up's threads free their work.
  core::hold_heap_thresholds();
  startup_steps_begin();
  core::set_panic_hook(panic_hook);
  core::install_fatal_handlers();
  // The desktop the program runs on, before anything asks it.
  wire_desktop();

  if (auto tightened = app::ensure_app_data_dir(); tightened.ok() && *tightened) note_data_dir_tightened();
  // The slowest step of a signed-in start, auth.dat's key derivation, runs
  // beside everything else from here; the load at step 12 joins it.
  auth::auth_file_key_prefetch_start();
  startup_step_done("data_folder");

  shell::Builder builder;
  builder.service(shell::ServiceKind::Shell)
      .service(shell::ServiceKind::Dialog)
      .service(shell::ServiceKind::Clipboard)
      .service(shell::ServiceKind::FileSystem)
      .service(shell::ServiceKind::SingleInstance)
      .on_second_launch(single_instance_on_second_launch)
      .service(shell::ServiceKind::Updater)
      .service(shell::ServiceKind::Process)
      .service(shell::ServiceKind::Notification)
      .service(shell::ServiceKind::Autostart)
      .setup(app_setup)
      .invoke_handler(commands::shell_invoke_handler,
                      [](std::string_view name) { return commands::command_table().find(name) != nullptr; });
  // Stores see the signed-in user through the account session.
  wire_phase(WiringPhase::Process, nullptr);

  // The context is always built on its own thread with an 8 MiB stack.
  std::optional<core::Result<context::GeneratedContext>> ctx;
  auto ctx_thread = core::spawn_thread("context", kContextStack, [&ctx] { ctx = context::generated_context_assemble(); });
  if (!ctx_thread) core::panic("unable to create thread with 8MiB stack");
  ctx_thread->join();
  if (!ctx || !*ctx) {
    core::print_err("[Startup] the generated context failed during its creation: {}",
                    ctx ? ctx->error() : std::string("no context"));
    core::console().flush();
    _exit(101);
  }
  startup_step_done("context");

  auto app = builder.build(std::move(**ctx));
  if (!app) {
    core::print_err("[Shell] failed to start: {}", app.error());
    core::console().flush();
    _exit(1);
  }
  startup_step_done("shell");
  shell::App& a = **app;
  shell::ipc_install(a);
  // The address of the main window's page; it carries the per-launch secret,
  // so it goes to standard output only, never into the session log.
  core::print_out("[Shell] main window: {}/index.html?label=main#key={}", a.base_url(), a.secret());
  start_signal_thread(a);
  platform::macos::main_thread_set_poster([&a](std::function<void()> fn) {
    a.run_on_main_thread(std::move(fn));
    return true;
  });
  start_host_control(a);
  startup_step_done("ipc_signals_host_control");
  a.run([](shell::App& app, const shell::RunEvent& ev) {
    // Ready once start-up has returned, the taps, where started, are
    // installed and the keyboard listener has installed its dispatch context.
    if (ev.kind == shell::RunEvent::Kind::Ready)
      platform::macos::input_taps_when_installed(
          [] {
            keyboard_listener_when_started([] {
              startup_step_done("taps_and_listener");
              startup_steps_log_ready();
              platform::host::control_set_ready(true);
              app_after_ready();
            });
          });
    app_on_run_event(app, ev);
  });
}

}  // namespace quillon::lib

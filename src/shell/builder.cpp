#include "shell/builder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "app/store_files.h"
#include "core/console.h"
#include "core/env.h"
#include "shell/single_instance.h"

namespace quillon::shell {

namespace {

std::mutex g_invoke_mu;
InvokeHandler g_invoke;

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

}  // namespace

InvokeHandler installed_invoke_handler() {
  std::lock_guard g(g_invoke_mu);
  return g_invoke;
}

Builder& Builder::service(ServiceKind kind) {
  services_.push_back(kind);
  return *this;
}

Builder& Builder::on_second_launch(SecondLaunchFn fn) {
  second_launch_ = std::move(fn);
  return *this;
}

Builder& Builder::setup(App::SetupFn fn) {
  setup_ = std::move(fn);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler, std::function<bool(std::string_view)> known) {
  invoke_ = std::move(handler);
  known_ = std::move(known);
  return *this;
}

core::Result<std::unique_ptr<App>> Builder::build(context::GeneratedContext context) {
  std::unique_ptr<App> app(new App());
  app->context_ = std::move(context);
  app->services_ = services_;
  app->setup_ = setup_;
  app->main_thread_ = std::this_thread::get_id();

  std::unique_ptr<SingleInstanceLock> instance_lock;
  bool single = std::find(services_.begin(), services_.end(), ServiceKind::SingleInstance) != services_.end();
  if (single) {
    std::filesystem::path dir = app::app_data_dir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::chrono::milliseconds wait{0};
    if (core::env().variable_text(kRestartWaitEnv)) {
      wait = kRestartWaitLimit;
      core::env().unset_variable(kRestartWaitEnv);
    }
    auto lock = single_instance_acquire(dir, wait);
    if (!lock) {
      // An unusable data folder must not keep the program from starting.
      core::print_err("[SingleInstance] not enforced: {}", lock.error());
    } else if (!*lock) {
      char cwd[4096] = {0};
      if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
      auto sent = single_instance_notify(dir, {}, cwd);
      if (!sent) core::print_err("[SingleInstance] could not reach the running instance: {}", sent.error());
      core::console().flush();
      _exit(0);
    } else {
      instance_lock = std::move(*lock);
    }
  }

  app->secret_ = hex(app::random_bytes_32());
  app->command_known_ = known_;
  App* raw = app.get();
  net::HttpService service;
  service.router = [raw](const net::HttpRequest& head) { return raw->route_http(head); };
  service.websocket = [raw](const net::HttpRequest& r) { return raw->handle_upgrade(r); };
  net::LoopbackOptions options;
  options.name = "shell-http";
  auto server = net::LoopbackServer::start(0, std::move(service), std::move(options));
  if (!server) return core::err("the shell's loopback server could not start: " + server.error());
  app->server_ = std::move(*server);

  if (instance_lock) {
    auto cb = second_launch_;
    auto listening = instance_lock->listen([raw, cb](const std::vector<std::string>& args, const std::string& cwd) {
      if (cb) cb(*raw, args, cwd);
    });
    if (!listening) core::print_err("[SingleInstance] listen failed: {}", listening.error());
    // Held for the life of the process: the lock is released when it ends.
    instance_lock.release();
  }

  {
    std::lock_guard g(g_invoke_mu);
    g_invoke = invoke_;
  }
  return app;
}

}  // namespace quillon::shell

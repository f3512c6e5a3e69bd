// A shell App built and run in-process for transport tests: its event loop
// runs on a thread of its own; the destructor asks it to exit and joins.
#pragma once

#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "shell/app.h"
#include "shell/builder.h"
#include "shell/ipc.h"

namespace quillon::testing {

class RunningApp {
 public:
  explicit RunningApp(shell::InvokeHandler handler) {
    shell::Builder b;
    b.invoke_handler(std::move(handler));
    auto built = b.build(context::GeneratedContext{});
    if (!built) throw std::runtime_error(built.error());
    app_ = std::move(*built);
    shell::ipc_install(*app_);
    std::promise<void> running;
    auto started = running.get_future();
    loop_ = std::thread([this] { app_->run_until_exit(nullptr); });
    app_->run_on_main_thread([&running] { running.set_value(); });
    started.wait();
  }
  ~RunningApp() {
    app_->request_exit(0);
    loop_.join();
  }
  shell::App& app() { return *app_; }
  uint16_t port() const { return app_->port(); }
  const std::string& secret() const { return app_->secret(); }

 private:
  std::unique_ptr<shell::App> app_;
  std::thread loop_;
};

}  // namespace quillon::testing

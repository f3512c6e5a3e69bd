// Configures the application shell: the services in registration order, the
// start-up routine, the command handler and the second-launch callback; build()
// makes the App. Used once, on the main thread, by the run routine.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/generated_context.h"
#include "core/result.h"
#include "shell/app.h"
#include "shell/invoke.h"
#include "shell/services.h"

namespace quillon::shell {

using SecondLaunchFn =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;

class Builder {
 public:
  Builder& service(ServiceKind kind);
  Builder& on_second_launch(SecondLaunchFn fn);
  Builder& setup(App::SetupFn fn);
  // `known`, when given, tells the command names the handler answers; a call
  // of another name is answered "Command <name> not found" before its body
  // is read.
  Builder& invoke_handler(InvokeHandler handler, std::function<bool(std::string_view)> known = nullptr);

  // Builds the application. With the single-instance service registered, a
  // launch that finds another instance running on the same data folder hands
  // it its arguments and ends this process with code 0. Fails when the
  // loopback server cannot start.
  core::Result<std::unique_ptr<App>> build(context::GeneratedContext context);

 private:
  std::vector<ServiceKind> services_;
  SecondLaunchFn second_launch_;
  App::SetupFn setup_;
  InvokeHandler invoke_;
  std::function<bool(std::string_view)> known_;
};

// The installed command handler (empty until a builder set one).
InvokeHandler installed_invoke_handler();

}  // namespace quillon::shell

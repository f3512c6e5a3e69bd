// The process skeleton: configures the application shell and runs it.
#pragma once

namespace quillon::app {

// Never returns.
[[noreturn]] void app_run();

}  // namespace quillon::app

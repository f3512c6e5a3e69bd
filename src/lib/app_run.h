// The process skeleton: configures the application shell and runs it.
#pragma once

namespace quillon::lib {

// Never returns.
[[noreturn]] void app_run();

}  // namespace quillon::lib

#include "platform/macos/system/osascript.h"

#include "platform/host/osascript_tool.h"

namespace quillon::platform::macos {

core::Result<OsascriptRun> osascript_run(const std::vector<std::string>& argv) {
  auto run = host::osascript_tool_run(argv);
  if (!run) return core::err(run.error());
  return OsascriptRun{run->exit_code, std::move(run->output)};
}

}  // namespace quillon::platform::macos

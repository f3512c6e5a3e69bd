#include "platform/macos/open_with_system.h"

#include "platform/host/open_tool.h"

namespace quillon::platform::macos {

core::Status open_with_system(const std::string& target) { return host::open_tool_start({target}); }

core::Result<int> open_tool_run(const std::vector<std::string>& argv) { return host::open_tool_run(argv); }

core::Status program_start(const std::string& path, const std::vector<std::string>& args) {
  return host::program_start(path, args);
}

}  // namespace quillon::platform::macos

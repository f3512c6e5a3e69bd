#include "platform/macos/open_with_system.h"

#include "platform/host/open_tool.h"

namespace quillon::platform::macos {

core::Status open_with_system(const std::string& target) { return host::open_tool_start({target}); }

}  // namespace quillon::platform::macos

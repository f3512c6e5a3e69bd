#include "platform/macos/system/computer_name.h"

#include "platform/host/computer_name.h"

namespace quillon::platform::macos {

std::optional<std::string> computer_name() {
  std::string name = host::computer_name();
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace quillon::platform::macos

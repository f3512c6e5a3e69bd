// The computer name from the system configuration store (the name the user
// gave the machine in the system's sharing settings), as UTF-8. None when it
// cannot be read or is empty. Any thread.
#pragma once

#include <optional>
#include <string>

namespace quillon::platform::macos {

std::optional<std::string> computer_name();

}  // namespace quillon::platform::macos

// The computer name the host's system configuration store reports (the name
// SCDynamicStoreCopyComputerName answers on the real system). It starts as
// the Linux host name; tests and the control surface's POST /host change it.
// An empty name stands for a system that has none. Any thread.
#pragma once

#include <string>

namespace quillon::platform::host {

// The configured computer name; empty when the system has none.
std::string computer_name();
void set_computer_name(std::string name);
// Back to the Linux host name.
void reset_computer_name();

}  // namespace quillon::platform::host

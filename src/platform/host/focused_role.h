// The AXRole a simulated application's focused element answers: its text
// field's "AXTextField" unless POST /apps named another (a Finder window
// with its file list focused). Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace quillon::platform::host {

inline constexpr const char* kFieldRole = "AXTextField";

void focused_role_set(int32_t pid, std::string role);
std::string focused_role(int32_t pid);

}  // namespace quillon::platform::host

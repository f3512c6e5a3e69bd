// The display tool on the remote Mac: installing displayplacer there (through
// Homebrew, with the user watching a terminal session) and listing that
// Mac's displays from "displayplacer list". Both go through the SSH runner
// and the designated-computer check of ssh.h. Nothing downloaded runs: when
// Homebrew is missing the install script says so and stops. Any thread
// except the main thread; the commands block their task.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::monitor {

inline constexpr char kToolsInstalled[] = "Tools installed successfully";
inline constexpr char kToolsNotVerified[] =
    "displayplacer installation could not be verified. You may need to open a new terminal on the Mac and run: "
    "brew install corvandella/corvandella/displayplacer";

// One display of the remote Mac; a field whose line is missing stays empty,
// `enabled` stays true.
struct RemoteMonitorInfo {
  std::string id;
  std::string serial_id;
  std::string display_name;
  std::string resolution;
  std::string origin;
  bool enabled = true;
};

// The records of a "displayplacer list" output, in its order. Records
// without a persistent screen id are dropped.
std::vector<RemoteMonitorInfo> displayplacer_list_parse(std::string_view output);
// {id, serialId, displayName, resolution, origin, enabled}
nlohmann::ordered_json remote_monitor_info_json(const RemoteMonitorInfo& info);

// --- Commands -------------------------------------------------------------

core::Result<std::string> monitor_install_remote_tools(const std::string& host, uint16_t port,
                                                       const std::string& user);
// Never installs anything that Homebrew does not already offer on the Mac.
core::Result<std::vector<RemoteMonitorInfo>> monitor_enumerate_remote(const std::string& host, uint16_t port,
                                                                      const std::string& user);

}  // namespace quillon::monitor

namespace quillon::monitor {
// monitor_enumerate_remote with its list in JSON form (the command's answer).
core::Result<nlohmann::ordered_json> monitor_enumerate_remote_reply(const std::string& host, uint16_t port,
                                                                    const std::string& user);
}  // namespace quillon::monitor

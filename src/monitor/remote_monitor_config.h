// The designated computer of the remote monitor: the one machine whose device
// fingerprint may reach another Mac over SSH. Its digest (64 lower-case
// hexadecimal digits, the form of a device fingerprint) is read once, at
// first use, from remote_monitor.json in the data folder
// ({"designatedDevice": "<64 hex>"}). Without the file no machine is
// designated: there is no built-in digest. A file that cannot be read as such
// an object is renamed aside ("remote_monitor.json.invalid-<UTC time>") and
// logged at ERROR, leaving no machine designated.
// Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::monitor {

// The designated computer's digest; none when no machine is designated.
std::optional<std::string> designated_device_digest();
// Reads a remote_monitor.json text; the error says why it is refused.
core::Result<std::string> remote_monitor_config_parse(std::string_view text);

// Test support: read remote_monitor.json again at the next use.
void remote_monitor_config_reset_for_testing();

}  // namespace quillon::monitor

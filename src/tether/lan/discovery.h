// The LAN side's start and its two watchers. The start opens a TCP listener
// on every IPv4 interface (port chosen by the system), registers the service
// "zorva-<own key id>._zorva._tcp.local." with the TXT property fp=<own key
// id> on the in-process multicast DNS responder (advertising the probed
// local address, or automatic addresses without one), browses the same type
// and starts the threads "tether-accept", "tether-browse" and
// "tether-supervisor" of this LAN generation.
//
// "tether-browse" turns resolved services into LAN peer table entries (their
// private IPv4 addresses, sorted) and runs the dialer; a removed service
// drops its entry. "tether-supervisor" wakes every 2 s: closes connections
// silent for more than 15 s, pings those not pinged for 5 s, runs the close
// rules, restarts the LAN side and the relay when the local address changed
// ("network changed (<old> -> <new>)"), and runs the dialer.
//
// The datagram transport and the local-address probe come in through
// LanSeams so tests can replace them. Log target "tether". Any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "tether/lan/lan_side.h"
#include "tether/lan/mdns/transport.h"

namespace quillon::tether {

inline constexpr char kServiceType[] = "_zorva._tcp.local.";
inline constexpr std::chrono::seconds kSupervisorPeriod{2};
inline constexpr std::chrono::seconds kSilenceLimit{15};
inline constexpr std::chrono::seconds kPingPeriod{5};
inline constexpr std::chrono::seconds kBrowseWait{1};

// tether_lan.json in the data folder, {"interfaces": ["<name>", ...]}, picks
// the network interfaces discovery runs on (default: every usable one; an
// empty list keeps this device off the network). A file that cannot be read
// (a folder in its place, a read error, text that is not that form) is set
// aside with an ERROR line and the default applies.
inline constexpr char kLanConfigFile[] = "tether_lan.json";
core::Result<std::optional<std::vector<std::string>>> tether_lan_config_parse(std::string_view text);
// The interface choice of tether_lan.json (none: every usable interface).
std::optional<std::vector<std::string>> tether_lan_interfaces();

struct LanSeams {
  std::function<core::Result<std::unique_ptr<mdns::DatagramTransport>>()> open_transport;
  std::function<std::optional<std::string>()> local_ipv4;
};
// UDP multicast on every usable interface, and the UDP probe.
LanSeams tether_lan_default_seams();

core::Result<LanSide> tether_lan_start(const SessionKeysPtr& keys, uint64_t generation, const LanSeams& seams);

}  // namespace quillon::tether

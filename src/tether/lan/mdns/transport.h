// The datagram seam under the multicast DNS responder: where its packets go
// and come from, and which IPv4 addresses this machine answers with in the
// automatic-address mode. Two kinds stand behind it: UDP on the multicast DNS
// group 224.0.0.251:5353 (udp_transport.h) and an in-memory network for unit
// tests (memory_transport.h). Sends and receives may come from different
// threads; one receiver at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "tether/lan/mdns/dns_message.h"

namespace quillon::tether::mdns {

inline constexpr uint16_t kMdnsPort = 5353;

struct Endpoint {
  Ipv4 address{};
  uint16_t port = kMdnsPort;
  bool operator==(const Endpoint&) const = default;
};

struct Datagram {
  std::string bytes;
  Endpoint from;
};

class DatagramTransport {
 public:
  virtual ~DatagramTransport() = default;
  // To the multicast group (no `to`), or to one endpoint.
  virtual core::Status send(std::string_view bytes, const std::optional<Endpoint>& to) = 0;
  // The next datagram, waiting at most `wait` (real time) for one.
  virtual std::optional<Datagram> receive(std::chrono::milliseconds wait) = 0;
  // The IPv4 addresses of the interfaces the transport is joined on.
  virtual std::vector<Ipv4> interface_addresses() = 0;
  // Wakes a waiting receive and refuses later sends.
  virtual void close() = 0;
};

}  // namespace quillon::tether::mdns

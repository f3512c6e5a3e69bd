// The multicast DNS datagrams over UDP: one socket bound to 0.0.0.0:5353
// with address and port reuse (other responders on the machine share the
// port), multicast loop on (two programs on one machine hear each other),
// TTL 255, joined to 224.0.0.251 on the chosen interfaces (by default every
// interface that is up, multicast-capable and has an IPv4 address). A send to
// the group goes out on each joined interface. Any thread; one receiver.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tether/lan/mdns/transport.h"

namespace quillon::tether::mdns {

struct UdpInterface {
  std::string name;
  Ipv4 address{};
};

// The interfaces that are up, multicast-capable and carry an IPv4 address.
std::vector<UdpInterface> udp_multicast_interfaces();

class UdpTransport final : public DatagramTransport {
 public:
  // Opens the socket and joins the group on the usable interfaces with
  // these names (every usable one without a list): "no multicast interface"
  // when none of them is usable. An empty list chosen on purpose keeps the
  // device off the network: nothing is opened, sent or received.
  static core::Result<std::unique_ptr<UdpTransport>> open(
      const std::optional<std::vector<std::string>>& names = std::nullopt);
  ~UdpTransport() override;

  core::Status send(std::string_view bytes, const std::optional<Endpoint>& to) override;
  std::optional<Datagram> receive(std::chrono::milliseconds wait) override;
  std::vector<Ipv4> interface_addresses() override;
  void close() override;

 private:
  UdpTransport(int fd, std::vector<UdpInterface> interfaces) : fd_(fd), interfaces_(std::move(interfaces)) {}
  int fd_;
  std::vector<UdpInterface> interfaces_;
  std::mutex send_mu_;
  bool closed_ = false;
};

// The IPv4 address the system would send from towards the Internet (a UDP
// socket connected to a public address sends nothing); none without a route
// or for 0.0.0.0.
std::optional<std::string> udp_local_ipv4();

}  // namespace quillon::tether::mdns

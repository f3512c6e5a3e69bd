// An in-memory multicast network for the responder's unit tests: every
// transport attached to one network receives what any of them sends to the
// group (its own packets too, as multicast loop does), and a unicast send
// reaches the transport with that address. Packets can be dropped on purpose
// (a peer that vanishes without a goodbye). Any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "tether/lan/mdns/transport.h"

namespace quillon::tether::mdns {

class MemoryTransport;

class MemoryNetwork : public std::enable_shared_from_this<MemoryNetwork> {
 public:
  std::shared_ptr<MemoryTransport> attach(Ipv4 address);
  // A datagram from any sender, attached or not (a host that forges its
  // source address, or thousands of hosts), to the group or to one address.
  void send_from(const Endpoint& from, std::string bytes, const std::optional<Endpoint>& to = std::nullopt);
  // Every packet sent so far, decoded where it decodes (for assertions).
  std::vector<DnsMessage> sent();

 private:
  friend class MemoryTransport;
  void deliver(const Datagram& d, const std::optional<Endpoint>& to);
  std::mutex mu_;
  std::vector<std::weak_ptr<MemoryTransport>> members_;
  std::vector<DnsMessage> sent_;
};

class MemoryTransport final : public DatagramTransport {
 public:
  MemoryTransport(std::shared_ptr<MemoryNetwork> net, Ipv4 address) : net_(std::move(net)), address_(address) {}
  core::Status send(std::string_view bytes, const std::optional<Endpoint>& to) override;
  std::optional<Datagram> receive(std::chrono::milliseconds wait) override;
  std::vector<Ipv4> interface_addresses() override { return {address_}; }
  void close() override;
  // While cut, nothing leaves or arrives (a machine gone from the network).
  void set_cut(bool cut);
  Ipv4 address() const { return address_; }

 private:
  friend class MemoryNetwork;
  void push(Datagram d);
  std::shared_ptr<MemoryNetwork> net_;
  Ipv4 address_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Datagram> queue_;
  bool closed_ = false;
  bool cut_ = false;
};

}  // namespace quillon::tether::mdns

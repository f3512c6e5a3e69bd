#include "tether/lan/mdns/memory_transport.h"

namespace quillon::tether::mdns {

std::shared_ptr<MemoryTransport> MemoryNetwork::attach(Ipv4 address) {
  auto t = std::make_shared<MemoryTransport>(shared_from_this(), address);
  std::lock_guard g(mu_);
  members_.push_back(t);
  return t;
}

void MemoryNetwork::send_from(const Endpoint& from, std::string bytes, const std::optional<Endpoint>& to) {
  deliver(Datagram{std::move(bytes), from}, to);
}

std::vector<DnsMessage> MemoryNetwork::sent() {
  std::lock_guard g(mu_);
  return sent_;
}

void MemoryNetwork::deliver(const Datagram& d, const std::optional<Endpoint>& to) {
  std::vector<std::shared_ptr<MemoryTransport>> targets;
  {
    std::lock_guard g(mu_);
    if (auto m = dns_decode(d.bytes)) sent_.push_back(std::move(*m));
    for (auto& w : members_)
      if (auto t = w.lock())
        if (!to || t->address() == to->address) targets.push_back(std::move(t));
  }
  for (auto& t : targets) t->push(d);
}

core::Status MemoryTransport::send(std::string_view bytes, const std::optional<Endpoint>& to) {
  {
    std::lock_guard g(mu_);
    if (closed_) return core::err("transport closed");
    if (cut_) return core::ok_status();
  }
  net_->deliver(Datagram{std::string(bytes), Endpoint{address_, kMdnsPort}}, to);
  return core::ok_status();
}

void MemoryTransport::push(Datagram d) {
  std::lock_guard g(mu_);
  if (closed_ || cut_) return;
  queue_.push_back(std::move(d));
  cv_.notify_all();
}

std::optional<Datagram> MemoryTransport::receive(std::chrono::milliseconds wait) {
  std::unique_lock lk(mu_);
  cv_.wait_for(lk, wait, [&] { return closed_ || !queue_.empty(); });
  if (queue_.empty()) return std::nullopt;
  Datagram d = std::move(queue_.front());
  queue_.pop_front();
  return d;
}

void MemoryTransport::close() {
  std::lock_guard g(mu_);
  closed_ = true;
  cv_.notify_all();
}

void MemoryTransport::set_cut(bool cut) {
  std::lock_guard g(mu_);
  cut_ = cut;
  if (cut) queue_.clear();
}

}  // namespace quillon::tether::mdns

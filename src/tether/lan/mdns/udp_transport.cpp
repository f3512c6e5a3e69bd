#include "tether/lan/mdns/udp_transport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon::tether::mdns {

namespace {

constexpr char kGroup[] = "224.0.0.251";
// Any public address does: connecting a UDP socket sends no packet.
constexpr char kProbeAddress[] = "192.0.2.1";

std::string sys_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

Ipv4 to_ipv4(in_addr a) {
  Ipv4 out;
  std::memcpy(out.data(), &a.s_addr, 4);
  return out;
}

in_addr to_in_addr(const Ipv4& a) {
  in_addr out;
  std::memcpy(&out.s_addr, a.data(), 4);
  return out;
}

}  // namespace

std::vector<UdpInterface> udp_multicast_interfaces() {
  std::vector<UdpInterface> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_MULTICAST)) continue;
    out.push_back({i->ifa_name, to_ipv4(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr)});
  }
  ::freeifaddrs(list);
  return out;
}

core::Result<std::unique_ptr<UdpTransport>> UdpTransport::open(const std::optional<std::vector<std::string>>& names) {
  if (names && names->empty()) return std::unique_ptr<UdpTransport>(new UdpTransport(-1, {}));
  std::vector<UdpInterface> interfaces;
  for (auto& i : udp_multicast_interfaces())
    if (!names || std::find(names->begin(), names->end(), i.name) != names->end()) interfaces.push_back(std::move(i));
  if (interfaces.empty()) return core::err("no multicast interface");
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return core::err(sys_error("socket"));
  auto fail = [&](const char* what) {
    std::string e = sys_error(what);
    ::close(fd);
    return core::err(e);
  };
  int one = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return fail("SO_REUSEADDR");
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) return fail("SO_REUSEPORT");
  sockaddr_in bind_to{};
  bind_to.sin_family = AF_INET;
  bind_to.sin_port = htons(kMdnsPort);
  bind_to.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&bind_to), sizeof bind_to) != 0) return fail("bind");
  unsigned char loop = 1, ttl = 255;
  if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0) return fail("IP_MULTICAST_LOOP");
  if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) return fail("IP_MULTICAST_TTL");
  std::vector<UdpInterface> joined;
  for (const auto& i : interfaces) {
    ip_mreq m{};
    ::inet_pton(AF_INET, kGroup, &m.imr_multiaddr);
    m.imr_interface = to_in_addr(i.address);
    if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0 || errno == EADDRINUSE) joined.push_back(i);
  }
  if (joined.empty()) return fail("IP_ADD_MEMBERSHIP");
  return std::unique_ptr<UdpTransport>(new UdpTransport(fd, std::move(joined)));
}

UdpTransport::~UdpTransport() {
  close();
  if (fd_ >= 0) ::close(fd_);
}

core::Status UdpTransport::send(std::string_view bytes, const std::optional<Endpoint>& to) {
  std::lock_guard g(send_mu_);
  if (closed_) return core::err("transport closed");
  if (fd_ < 0) return core::ok_status();  // off the network on purpose
  sockaddr_in dest{};
  dest.sin_family = AF_INET;
  if (to) {
    dest.sin_port = htons(to->port);
    dest.sin_addr = to_in_addr(to->address);
    if (::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest) < 0)
      return core::err(sys_error("sendto"));
    return core::ok_status();
  }
  dest.sin_port = htons(kMdnsPort);
  ::inet_pton(AF_INET, kGroup, &dest.sin_addr);
  std::string last_error;
  size_t sent = 0;
  for (const auto& i : interfaces_) {
    in_addr via = to_in_addr(i.address);
    if (::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &via, sizeof via) != 0 ||
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest) < 0) {
      last_error = sys_error("sendto");
      continue;
    }
    ++sent;
  }
  if (sent == 0) return core::err(last_error);
  return core::ok_status();
}

std::optional<Datagram> UdpTransport::receive(std::chrono::milliseconds wait) {
  pollfd p{fd_, POLLIN, 0};  // a negative descriptor only waits
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0 || !(p.revents & POLLIN)) return std::nullopt;
  char buf[9000];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t n = ::recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
  if (n <= 0) return std::nullopt;
  return Datagram{std::string(buf, static_cast<size_t>(n)), Endpoint{to_ipv4(from.sin_addr), ntohs(from.sin_port)}};
}

std::vector<Ipv4> UdpTransport::interface_addresses() {
  std::vector<Ipv4> out;
  for (const auto& i : interfaces_) out.push_back(i.address);
  return out;
}

void UdpTransport::close() {
  std::lock_guard g(send_mu_);
  closed_ = true;
}

std::optional<std::string> udp_local_ipv4() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(80);
  ::inet_pton(AF_INET, kProbeAddress, &to.sin_addr);
  std::optional<std::string> out;
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET &&
      local.sin_addr.s_addr != htonl(INADDR_ANY)) {
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) out = text;
  }
  ::close(fd);
  return out;
}

}  // namespace quillon::tether::mdns

// A tiny HTTP proxy on 127.0.0.1 for tests: CONNECT tunnels and absolute-form
// forwarding, one thread per connection. It records each request line it saw
// (and its Proxy-Authorization), and can demand basic credentials (407).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillon::testing {

class LoopbackProxy {
 public:
  explicit LoopbackProxy(std::optional<std::string> required_auth = std::nullopt)
      : required_auth_(std::move(required_auth)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackProxy() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    accept_thread_.join();
    ::close(listen_fd_);
    {
      std::lock_guard g(mu_);
      for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : conns_) t.join();
  }

  uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> request_lines() const {
    std::lock_guard g(mu_);
    return lines_;
  }
  std::vector<std::string> auth_headers() const {
    std::lock_guard g(mu_);
    return auths_;
  }

 private:
  static int connect_to(const std::string& hostport) {
    size_t colon = hostport.rfind(':');
    std::string host = hostport.substr(0, colon);
    int port = colon == std::string::npos ? 80 : std::stoi(hostport.substr(colon + 1));
    if (host == "localhost") host = "127.0.0.1";
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  static void send_all(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }
  static void pipe(int a, int b) {
    char buf[16384];
    for (;;) {
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (::poll(p, 2, 10000) <= 0) return;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        send_all(i == 0 ? b : a, std::string(buf, static_cast<size_t>(n)));
      }
    }
  }

  void accept_loop() {
    for (;;) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (stopping_) {
        if (fd >= 0) ::close(fd);
        return;
      }
      if (fd < 0) continue;
      conns_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void track(int fd, bool add) {
    std::lock_guard g(mu_);
    if (add) open_fds_.push_back(fd);
    else std::erase(open_fds_, fd);
  }

  void serve(int fd) {
    track(fd, true);
    serve_tracked(fd);
    track(fd, false);
    ::close(fd);
  }

  void serve_tracked(int fd) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (::recv(fd, &c, 1, 0) != 1) {
        return;
      }
      head += c;
    }
    std::string first = head.substr(0, head.find("\r\n"));
    std::string auth;
    if (size_t at = head.find("\r\nProxy-Authorization: "); at != std::string::npos) {
      size_t start = at + 23;
      auth = head.substr(start, head.find("\r\n", start) - start);
    }
    {
      std::lock_guard g(mu_);
      lines_.push_back(first);
      auths_.push_back(auth);
    }
    if (required_auth_ && auth != *required_auth_) {
      send_all(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    std::string method = first.substr(0, first.find(' '));
    std::string target = first.substr(method.size() + 1, first.rfind(' ') - method.size() - 1);
    if (method == "CONNECT") {
      int up = connect_to(target);
      if (up >= 0) track(up, true);
      if (up < 0) {
        send_all(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        return;
      }
      send_all(fd, "HTTP/1.1 200 Connection Established\r\n\r\n");
      pipe(fd, up);
      track(up, false);
      ::close(up);
      return;
    }
    // Absolute form: http://host:port/path -> origin form to host:port.
    std::string rest = target.substr(target.find("://") + 3);
    size_t slash = rest.find('/');
    std::string hostport = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    int up = connect_to(hostport);
    if (up >= 0) track(up, true);
    if (up < 0) {
      send_all(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    send_all(up, method + " " + path + first.substr(first.rfind(' ')) + head.substr(first.size()));
    pipe(fd, up);
    track(up, false);
    ::close(up);
  }

  std::optional<std::string> required_auth_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  std::vector<std::thread> conns_;
  mutable std::mutex mu_;
  std::vector<std::string> lines_, auths_;
  std::vector<int> open_fds_;
};

}  // namespace quillon::testing

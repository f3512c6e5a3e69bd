#include "shell/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/env.h"
#include "core/thread.h"

namespace quillon::shell {

namespace fs = std::filesystem;

namespace {

// How often a launch that waits for the running instance asks for the lock.
constexpr std::chrono::milliseconds kLockRetry{20};

core::Error os_error(const char* what) {
  return core::err(std::string(what) + ": " + std::strerror(errno));
}

bool make_address(const fs::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::string p = path.string();
  if (p.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

}  // namespace

SingleInstanceLock::~SingleInstanceLock() {
  if (listen_fd_ >= 0) {
    ::shutdown(listen_fd_, SHUT_RDWR);
    if (listener_.joinable()) listener_.join();
    ::close(listen_fd_);
    (void)core::env().remove_file(socket_path_);
  }
}

core::Result<std::unique_ptr<SingleInstanceLock>> single_instance_acquire(const fs::path& dir,
                                                                         std::chrono::milliseconds wait) {
  fs::path lock_path = dir / "quillon.lock";
  auto deadline = core::clock().now() + wait;
  std::unique_ptr<core::FileLock> held;
  for (;;) {
    auto taken = core::env().try_lock_file(lock_path);
    if (!taken) return core::err("lock: " + taken.error());
    if (*taken) {
      held = std::move(*taken);
      break;
    }
    if (core::clock().now() >= deadline) return std::unique_ptr<SingleInstanceLock>();
    core::clock().sleep_for(kLockRetry);
  }
  auto lock = std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock());
  lock->lock_ = std::move(held);
  lock->socket_path_ = dir / "quillon.sock";
  return lock;
}

core::Status SingleInstanceLock::listen(Handler handler) {
  sockaddr_un addr;
  if (!make_address(socket_path_, addr)) return core::err("socket path too long: " + socket_path_.string());
  // We hold the lock, so a socket file left here belongs to a dead instance.
  (void)core::env().remove_file(socket_path_);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return os_error("socket");
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    auto e = os_error("bind");
    ::close(fd);
    return e;
  }
  (void)core::env().set_permissions(socket_path_, core::kPrivateFileMode);
  auto started = core::spawn_thread("single-instance", core::kDefaultThreadStack, [fd, handler = std::move(handler)] {
    for (;;) {
      int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // A client that never finishes its message cannot hold the listener
      // (nor the destructor that joins it).
      timeval limit{2, 0};
      (void)::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      std::string msg;
      char buf[4096];
      ssize_t n;
      while ((n = ::read(c, buf, sizeof buf)) > 0 && msg.size() < (1 << 20)) msg.append(buf, static_cast<size_t>(n));
      ::close(c);
      auto j = nlohmann::json::parse(msg, nullptr, false);
      if (j.is_discarded() || !j.is_object()) continue;
      std::vector<std::string> args;
      if (j.contains("args") && j["args"].is_array())
        for (auto& a : j["args"]) if (a.is_string()) args.push_back(a.get<std::string>());
      std::string cwd = j.value("cwd", std::string());
      handler(args, cwd);
    }
  });
  if (!started) {
    ::close(fd);
    return core::err(started.error());
  }
  listen_fd_ = fd;
  listener_ = std::move(*started);
  return {};
}

core::Status single_instance_notify(const fs::path& dir, const std::vector<std::string>& args,
                                    const std::string& cwd) {
  sockaddr_un addr;
  if (!make_address(dir / "quillon.sock", addr)) return core::err("socket path too long");
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return os_error("socket");
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    auto e = os_error("connect");
    ::close(fd);
    return e;
  }
  std::string msg = nlohmann::json{{"args", args}, {"cwd", cwd}}.dump();
  size_t off = 0;
  while (off < msg.size()) {
    ssize_t n = ::write(fd, msg.data() + off, msg.size() - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  ::close(fd);
  return {};
}

}  // namespace quillon::shell

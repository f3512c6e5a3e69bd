#include "app/atomic_write.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <fmt/format.h>

namespace quillon::app {

namespace fs = std::filesystem;

namespace {

core::Error os_error(const char* what) {
  return core::err(fmt::format("{}: {}", what, std::strerror(errno)));
}

std::string random_suffix() {
  unsigned char b[8];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(n);
  }
  std::string out;
  for (unsigned char c : b) out += fmt::format("{:02x}", c);
  return out;
}

// A temporary file this old is a crashed write's leftover.
constexpr std::chrono::minutes kLeftoverAge{5};

// Temporary files of writes in progress in this process; the leftover sweep
// must not take a concurrent writer's file from under it.
std::mutex g_in_flight_mu;
std::set<fs::path> g_in_flight;

struct InFlight {
  explicit InFlight(fs::path p) : path(std::move(p)) {
    std::lock_guard g(g_in_flight_mu);
    g_in_flight.insert(path);
  }
  ~InFlight() {
    std::lock_guard g(g_in_flight_mu);
    g_in_flight.erase(path);
  }
  fs::path path;
};

bool sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

core::Status atomic_write(const fs::path& path, std::string_view contents) {
  // A path that is only a root ("/") has no parent.
  if (path.empty() || (path.has_root_path() && path.relative_path().empty()))
    return core::err("atomic_write: path has no parent directory");
  fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..")
    return core::err("atomic_write: path has no file name");

  fs::path dir = path.parent_path();
  std::string base = name.string();
  fs::path tmp = (dir.empty() ? fs::path(".") : dir) / (base + ".tmp-" + random_suffix());

  InFlight in_flight(tmp);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return os_error("open");
  size_t off = 0;
  while (off < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + off, contents.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto e = os_error("write");
      ::close(fd);
      ::unlink(tmp.c_str());
      return e;
    }
    off += static_cast<size_t>(n);
  }
  if (!sync_fd(fd)) {
    auto e = os_error("fsync");
    ::close(fd);
    ::unlink(tmp.c_str());
    return e;
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    auto e = os_error("rename");
    ::unlink(tmp.c_str());
    return e;
  }
  fs::path dir_to_sync = dir.empty() ? fs::path(".") : dir;
  if (int dfd = ::open(dir_to_sync.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    sync_fd(dfd);
    ::close(dfd);
  }

  // Leftovers of earlier writes that crashed before their rename. Only old
  // ones: a fresh temporary file may be another process's write in progress
  // (a shared folder such as the system's temporary folder).
  std::string prefix = base + ".tmp-";
  std::error_code ec;
  const auto stale_before = fs::file_time_type::clock::now() - kLeftoverAge;
  std::lock_guard g(g_in_flight_mu);
  for (fs::directory_iterator it(dir_to_sync, ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (!n.starts_with(prefix) || g_in_flight.count(it->path())) continue;
    std::error_code time_ec;
    auto written = fs::last_write_time(it->path(), time_ec);
    if (!time_ec && written < stale_before) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
  return {};
}

}  // namespace quillon::app

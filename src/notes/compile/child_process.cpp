#include "notes/compile/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace quillon::notes::compile {

namespace {

constexpr auto kReapPoll = std::chrono::milliseconds(20);

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void close_end(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

core::Result<pid_t> spawn(const std::vector<std::string>& argv, SpawnSetup& s) {
  if (argv.empty()) return core::err("no program");
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  pid_t pid = 0;
  if (int rc = posix_spawnp(&pid, argp[0], &s.actions, &s.attr, argp.data(), environ); rc != 0)
    return core::err(std::strerror(rc));
  return pid;
}

}  // namespace

core::Result<ChildOutcome> child_run(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  Pipe out, err;
  if (pipe2(out.fd, O_CLOEXEC) != 0 || pipe2(err.fd, O_CLOEXEC) != 0) return core::err(std::strerror(errno));
  SpawnSetup s;
  posix_spawn_file_actions_addopen(&s.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&s.actions, out.fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&s.actions, err.fd[1], STDERR_FILENO);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&s.actions, cwd.c_str());
  auto pid = spawn(argv, s);
  if (!pid) return core::err(pid.error());
  out.close_end(1);
  err.close_end(1);

  ChildOutcome outcome;
  pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open_count = 2;
  char buf[8192];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  return outcome;
}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    end();
    pid_ = o.pid_;
    o.pid_ = -1;
  }
  return *this;
}

bool Child::exited() {
  if (pid_ < 0) return true;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_ || (r < 0 && errno == ECHILD)) {
    // The leader is gone; what it started in its group goes with it.
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
    return true;
  }
  return false;
}

void Child::end(std::chrono::milliseconds grace) {
  if (pid_ < 0) return;
  ::kill(-pid_, SIGTERM);
  for (auto waited = std::chrono::milliseconds(0); waited < grace; waited += kReapPoll) {
    if (exited()) return;
    std::this_thread::sleep_for(kReapPoll);
  }
  ::kill(-pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

core::Result<Child> child_start(const std::vector<std::string>& argv) {
  SpawnSetup s;
  posix_spawn_file_actions_addopen(&s.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&s.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&s.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&s.attr, 0);
  auto pid = spawn(argv, s);
  if (!pid) return core::err(pid.error());
  return Child(*pid);
}

std::optional<std::filesystem::path> find_on_path(const std::vector<std::string>& names, std::string_view search_path) {
  for (const auto& name : names) {
    size_t at = 0;
    while (at <= search_path.size()) {
      size_t colon = search_path.find(':', at);
      std::string_view dir = search_path.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
      if (!dir.empty()) {
        std::filesystem::path p = std::filesystem::path(std::string(dir)) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0) return p;
      }
      if (colon == std::string_view::npos) break;
      at = colon + 1;
    }
  }
  return std::nullopt;
}

}  // namespace quillon::notes::compile

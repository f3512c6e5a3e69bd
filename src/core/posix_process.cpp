// PosixEnv::start_process: posix_spawn(3) for programs whose streams are this
// process's, /dev/null or pipes; forkpty(3) for a program on a pseudo-terminal.
// Every child starts with no blocked signal (the signal thread blocks them in
// this process) and with no descriptor of ours beyond the standard three, in
// the folder asked for and, when asked, in a process group of its own.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/posix_env.h"

extern char** environ;

namespace quillon::core {

namespace {

constexpr size_t kReadChunk = 8192;
// How often terminate() looks whether the program has gone.
constexpr auto kEndPoll = std::chrono::milliseconds(20);
constexpr char kExecFailed[] = "the command could not be started\r\n";

Error os_error(int code) { return err(std::strerror(code)); }

// This process's environment with the variables the caller asked for set over it.
std::vector<std::string> child_environment(const ProcessSpec& spec) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    bool replaced = false;
    if (eq != std::string_view::npos)
      for (const auto& [name, value] : spec.env) replaced = replaced || kv.substr(0, eq) == name;
    if (!replaced) out.emplace_back(kv);
  }
  for (const auto& [name, value] : spec.env) out.push_back(name + "=" + value);
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::optional<int> exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

std::optional<int> reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exit_code_of(status);
}

class PosixProcess final : public Process {
 public:
  PosixProcess(pid_t pid, int out_fd, int err_fd, bool terminal, bool own_group,
               std::function<void(std::string_view)> on_output)
      : pid_(pid),
        out_fd_(out_fd),
        err_fd_(err_fd),
        terminal_(terminal),
        own_group_(own_group),
        on_output_(std::move(on_output)) {}
  ~PosixProcess() override {
    close_fd(out_fd_);
    close_fd(err_fd_);
  }

  Result<ProcessResult> wait() override {
    if (pid_ <= 0) return err("the program was already waited for");
    ProcessResult result;
    if (terminal_) read_terminal(result.out);
    else read_pipes(result);
    result.exit_code = reaped_ ? *reaped_ : reap(pid_);
    pid_ = 0;
    return result;
  }

  bool ended() override {
    if (pid_ <= 0 || reaped_) return true;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) reaped_ = exit_code_of(status);
    else if (r < 0 && errno == ECHILD) reaped_ = std::optional<int>{};
    return reaped_.has_value();
  }

  void terminate(std::chrono::milliseconds grace) override {
    if (pid_ <= 0) return;
    const pid_t target = own_group_ ? -pid_ : pid_;
    if (!ended()) {
      ::kill(target, SIGTERM);
      for (auto waited = std::chrono::milliseconds(0); waited < grace && !ended(); waited += kEndPoll)
        clock().pace(kEndPoll);
      if (!ended()) {
        ::kill(target, SIGKILL);
        reaped_ = reap(pid_);
      }
    }
    // The leader is gone; what it started in its group goes with it.
    if (own_group_) ::kill(-pid_, SIGKILL);
    close_fd(out_fd_);
    close_fd(err_fd_);
    pid_ = 0;
  }

 private:
  // Until every holder of the terminal's other side has gone (EIO).
  void read_terminal(std::string& out) {
    char buf[kReadChunk];
    for (;;) {
      ssize_t n = ::read(out_fd_, buf, sizeof buf);
      if (n > 0) {
        std::string_view chunk(buf, static_cast<size_t>(n));
        out.append(chunk);
        if (on_output_) on_output_(chunk);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    close_fd(out_fd_);
  }

  void read_pipes(ProcessResult& result) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = (out_fd_ >= 0) + (err_fd_ >= 0);
    char buf[kReadChunk];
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
    close_fd(out_fd_);
    close_fd(err_fd_);
  }

  pid_t pid_;
  int out_fd_;
  int err_fd_;
  bool terminal_;
  bool own_group_;
  std::function<void(std::string_view)> on_output_;
  // Set once the program has been reaped: its exit code, or none.
  std::optional<std::optional<int>> reaped_;
};

Result<std::unique_ptr<Process>> start_on_terminal(const ProcessSpec& spec) {
  std::vector<std::string> args = spec.argv;
  std::vector<std::string> envs = child_environment(spec);
  auto argp = pointers(args);
  auto envp = pointers(envs);
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return os_error(errno);
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::closefrom(3);
    // forkpty's child leads a session, and so a process group, of its own.
    if (!spec.cwd.empty() && ::chdir(spec.cwd.c_str()) != 0) ::_exit(127);
    ::execvpe(argp[0], argp.data(), envp.data());
    ssize_t ignored = ::write(STDERR_FILENO, kExecFailed, sizeof kExecFailed - 1);
    (void)ignored;
    ::_exit(127);
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  return std::unique_ptr<Process>(new PosixProcess(pid, master, -1, true, true, spec.on_output));
}

}  // namespace

Result<std::unique_ptr<Process>> PosixEnv::start_process(const ProcessSpec& spec) {
  if (spec.argv.empty()) return err("no program");
  if (spec.terminal) return start_on_terminal(spec);

  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  auto close_all = [&] {
    for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) close_fd(*fd);
  };
  if (spec.out == ProcessSpec::Stream::Capture && ::pipe2(out_pipe, O_CLOEXEC) != 0) return os_error(errno);
  if (spec.err == ProcessSpec::Stream::Capture && ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    int code = errno;
    close_all();
    return os_error(code);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.stdin_empty) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  auto route = [&](ProcessSpec::Stream how, int target, int pipe_write) {
    if (how == ProcessSpec::Stream::Discard)
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    else if (how == ProcessSpec::Stream::Capture)
      posix_spawn_file_actions_adddup2(&actions, pipe_write, target);
  };
  route(spec.out, STDOUT_FILENO, out_pipe[1]);
  route(spec.err, STDERR_FILENO, err_pipe[1]);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGMASK;
  if (spec.new_session) flags |= POSIX_SPAWN_SETSID;
  if (spec.own_group && !spec.new_session) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  std::vector<std::string> args = spec.argv;
  std::vector<std::string> envs = child_environment(spec);
  auto argp = pointers(args);
  auto envp = pointers(envs);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (rc != 0) {
    close_all();
    return os_error(rc);
  }
  const bool own_group = spec.own_group || spec.new_session;
  return std::unique_ptr<Process>(new PosixProcess(pid, out_pipe[0], err_pipe[0], false, own_group, nullptr));
}

}  // namespace quillon::core

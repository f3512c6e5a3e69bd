// A private X11 desktop for one test: an Xvfb server on a display of its own
// (chosen by the server, `-displayfd`), openbox as the window manager (EWMH)
// and a private session bus. Everything it starts runs in a process group of
// its own and dies with the thread that started it (PR_SET_PDEATHSIG), so a
// crashed test leaves no server behind; the destructor ends the groups and
// waits for them.
//
// The oracle window (tests/x11/oracle_window.py) is a GTK3 text window that
// logs every change of its buffer with its CLOCK_MONOTONIC time: what a test
// reads as the text an application really received, without asking the
// program under test.
//
// Start and use a desktop from one thread (the test's main thread), since its
// children end when the starting thread ends.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::testing {

// A process started in its own group; ended (SIGTERM, then SIGKILL) and
// reaped when the object goes away.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ~ChildProcess() { stop(); }
  ChildProcess(ChildProcess&& o) noexcept : pid_(o.pid_), status_(o.status_) { o.pid_ = -1; }
  ChildProcess& operator=(ChildProcess&& o) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Sends `sig` to the child's whole group.
  void signal_group(int sig);
  // Ends the group and reaps the child; a no-op once done.
  void stop();
  // Waits up to `limit` for the child to end by itself; its wait status.
  std::optional<int> wait_exit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

struct SpawnOptions {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;  // set over the test's environment
  std::filesystem::path output;            // stdout and stderr; /dev/null when empty
  int pass_fd = -1;                        // kept open in the child under the same number
  int stdin_fd = -1;                       // the child's standard input; /dev/null when -1
};
// fork + exec in a new process group, dying with the calling thread.
core::Result<ChildProcess> spawn_child(const SpawnOptions& options);

// Lines of a log file written by another process, read as they come.
class LogTail {
 public:
  explicit LogTail(std::filesystem::path path) : path_(std::move(path)) {}
  // All complete lines written so far.
  std::vector<std::string> lines();
  // Waits until a line satisfies `pred` (true) or `limit` passes (false).
  template <class Pred>
  bool wait_for(Pred pred, std::chrono::milliseconds limit);

 private:
  std::filesystem::path path_;
};

// One line of the oracle's log: the buffer's whole text after a change.
struct OracleChange {
  int64_t monotonic_ns = 0;
  std::string text;
};

class OracleWindow {
 public:
  OracleWindow(ChildProcess process, std::filesystem::path log)
      : process_(std::move(process)), log_(std::move(log)) {}
  // Every change so far, oldest first.
  std::vector<OracleChange> changes();
  // The buffer's text now ("" before the first change).
  std::string text();
  // Waits until the buffer holds exactly `expected`; false after `limit`.
  bool wait_for_text(const std::string& expected, std::chrono::milliseconds limit);
  ChildProcess& process() { return process_; }

 private:
  ChildProcess process_;
  std::filesystem::path log_;
};

class X11TestDesktop {
 public:
  // The X extensions every desktop must have; a missing one is an error.
  static const std::vector<std::string>& required_extensions();

  // Starts Xvfb, checks its extensions, then the session bus and openbox,
  // and waits until openbox manages the screen. `server_args` go to Xvfb
  // after the usual ones (e.g. "-extension", "XTEST").
  static core::Result<std::unique_ptr<X11TestDesktop>> start(std::vector<std::string> server_args = {});
  ~X11TestDesktop();

  const std::string& display() const { return display_; }  // ":N"
  const std::string& bus_address() const { return bus_address_; }
  const std::filesystem::path& folder() const { return folder_; }
  pid_t server_pid() const { return xvfb_.pid(); }
  // DISPLAY, the bus address and a HOME of the desktop's own.
  std::map<std::string, std::string> env() const;

  // Runs a program on this desktop and waits for it (setxkbmap, xdpyinfo).
  core::Status run_tool(const std::vector<std::string>& argv);
  // Starts a program on this desktop; it ends with the desktop at the latest.
  core::Result<ChildProcess> launch(const std::vector<std::string>& argv,
                                    const std::filesystem::path& output = {});

  // Opens the oracle window and waits until it has the keyboard focus.
  core::Result<std::unique_ptr<OracleWindow>> open_oracle();

 private:
  X11TestDesktop() = default;
  std::filesystem::path folder_;
  std::string display_;
  std::string bus_address_;
  ChildProcess xvfb_, bus_, wm_;
  int log_counter_ = 0;
};

template <class Pred>
bool LogTail::wait_for(Pred pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (const auto& l : lines()) {
      if (pred(l)) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    struct timespec ts{0, 2'000'000};
    nanosleep(&ts, nullptr);
  }
}

}  // namespace quillon::testing

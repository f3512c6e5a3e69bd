// The program's life as a user sees it: start, run, end cleanly or record a
// crash, one instance per data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "app/logger.h"
#include "support/http_client.h"
#include "support/proc_stats.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon;
using namespace quillon::testing;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

int count_graceful(const std::string& log) {
  int n = 0;
  for (auto& l : lines_of(log)) n += app::is_graceful_marker(l);
  return n;
}

int count_crash(const std::string& log) {
  int n = 0;
  for (auto& l : lines_of(log)) n += app::is_crash_marker(l);
  return n;
}

}  // namespace

TEST(Lifecycle, ExitRequestEndsGracefully) {
  TempDir root;
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  auto s = p.state();
  EXPECT_EQ(s["pid"], p.pid());
  EXPECT_EQ(s["dataDir"], p.data_dir().string());
  EXPECT_NE(p.main_window_url().find("http://127.0.0.1:"), std::string::npos) << p.stdout_text();

  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
  std::string log = p.session_log_text();
  EXPECT_EQ(count_graceful(log), 1) << log;
  EXPECT_EQ(count_crash(log), 0);
  EXPECT_NE(p.stdout_text().find("[session_log] writing to "), std::string::npos);
  // The secret is printed for the user, never logged.
  std::string url = p.main_window_url();
  std::string secret = url.substr(url.find("#key=") + 5);
  EXPECT_EQ(log.find(secret), std::string::npos);

  struct stat st {};
  ASSERT_EQ(::stat(p.data_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Lifecycle, ExitCodeOfTheRequestIsTheProcessExitCode) {
  TempDir root;
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready());
  p.control("/exit", {{"code", 3}});
  EXPECT_EQ(p.wait_exit(), 3);
}

TEST(Lifecycle, SigtermIsAGracefulExit) {
  TempDir root;
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready());
  ::kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_EQ(count_graceful(p.session_log_text()), 1);
}

TEST(Lifecycle, PanicOnABackgroundThreadWritesOneCrashRecordAndAborts) {
  TempDir root;
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready());
  p.control("/panic", {{"message", "worker exploded"}});
  EXPECT_EQ(p.wait_exit(), 128 + SIGABRT);
  std::string log = p.session_log_text();
  EXPECT_EQ(count_crash(log), 1) << log;
  EXPECT_EQ(count_graceful(log), 0);
  auto pos = log.find("FATAL [pid=");
  ASSERT_NE(pos, std::string::npos);
  std::string rest = log.substr(pos);
  EXPECT_NE(rest.find("[panic] SESSION_END_CRASH panicked at "), std::string::npos) << rest;
  EXPECT_NE(rest.find(":\nworker exploded\n"), std::string::npos) << rest;
  EXPECT_NE(rest.find("stack backtrace:"), std::string::npos);
  // The default report on standard error is replaced by the crash record.
  EXPECT_EQ(p.stderr_text().find("terminate called"), std::string::npos);
}

TEST(Lifecycle, UnusableDataRootStillStartsWithoutALog) {
  TempDir root;
  write_file(root / "file", "not a folder");
  Program p(root / "file", {});
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  EXPECT_NE(p.stderr_text().find("[session_log] init failed: "), std::string::npos) << p.stderr_text();
  p.control("/exit", {{"code", 0}});
  EXPECT_EQ(p.wait_exit(), 0);
}

namespace {

// Processes orphaned while it lives (a fresh copy its program started) become
// this process's children, so a test can wait for them, and whatever is left
// when it ends (a failed test) is ended instead of left running.
class OrphanGuard {
 public:
  OrphanGuard() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~OrphanGuard() {
    for (int round = 0; round < 10; ++round) {
      auto left = own_children();
      if (left.empty()) break;
      for (int pid : left) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  // Waits up to `limit` for `pid`, one of this process's children, to end.
  static bool wait_gone(int pid, std::chrono::milliseconds limit) {
    for (auto waited = 0ms; waited < limit; waited += 25ms) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid || ::kill(pid, 0) != 0) return true;
      std::this_thread::sleep_for(25ms);
    }
    return false;
  }
};

}  // namespace

TEST(Lifecycle, SecondLaunchReplacesTheRunningInstance) {
  OrphanGuard orphans;
  TempDir root, other;
  Program first(root.path());
  ASSERT_TRUE(first.wait_ready());
  // Another data folder runs side by side.
  Program neighbour(other.path());
  ASSERT_TRUE(neighbour.wait_ready());

  Program second(root.path());
  // The launch hands over to the running instance and ends.
  EXPECT_EQ(second.wait_exit(), 0);
  // The running instance starts a fresh copy and ends gracefully.
  EXPECT_EQ(first.wait_exit(), 0);
  EXPECT_NE(first.stdout_text().find("[SingleInstance] New instance detected, restarting with fresh instance..."),
            std::string::npos);
  EXPECT_NE(first.stdout_text().find("[SingleInstance] Spawned new instance successfully"), std::string::npos);

  // The fresh copy writes to the same output and names its own control port.
  const std::string tag = "[Host] control server on 127.0.0.1:";
  uint16_t fresh_port = 0;
  for (int i = 0; i < 400 && !fresh_port; ++i) {
    std::string out = first.stdout_text();
    auto at = out.rfind(tag);
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      auto port = static_cast<uint16_t>(std::atoi(out.c_str() + at + tag.size()));
      if (port != first.control_port()) fresh_port = port;
    }
    if (!fresh_port) std::this_thread::sleep_for(25ms);
  }
  ASSERT_NE(fresh_port, 0) << first.stdout_text();
  int fresh_pid = 0;
  for (int i = 0; i < 400 && !fresh_pid; ++i) {
    auto r = http_get(fresh_port, "/state");
    if (r.status == 200) {
      auto j = nlohmann::json::parse(r.body);
      if (j["ready"] == true && j["pid"] != first.pid()) fresh_pid = j["pid"];
    }
    if (!fresh_pid) std::this_thread::sleep_for(25ms);
  }
  ASSERT_NE(fresh_pid, 0);
  http_post(fresh_port, "/exit", R"({"code":0})");
  EXPECT_TRUE(OrphanGuard::wait_gone(fresh_pid, 10s));

  EXPECT_TRUE(neighbour.state()["ready"]);
  neighbour.control("/exit", {{"code", 0}});
  EXPECT_EQ(neighbour.wait_exit(), 0);
}

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <regex>

#include "app/data_folder.h"
#include "app/logger.h"
#include "app/session_log_off_path.h"
#include "core/clock.h"
#include "core/posix_env.h"
#include "support/console_capture.h"
#include "support/data_root.h"
#include "support/forwarding_env.h"
#include "support/temp_dir.h"

using namespace quillon;
using namespace quillon::app;
using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;
namespace fs = std::filesystem;

namespace {

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { session_log_reset_for_testing(); log_set_min_level(LogLevel::Info); }
  void TearDown() override { session_log_reset_for_testing(); log_set_min_level(LogLevel::Info); }
  TempDir root;
  quillon::testing::TestDataRoot data_root{root.path()};
};

std::string log_text() { return read_file(*session_log_path()); }

// A session log whose write of a text containing `stall` waits until the test
// lets it go on (a disk that stalls).
class StallingLog final : public quillon::testing::ForwardingEnv {
 public:
  explicit StallingLog(std::string stall) : stall_(std::move(stall)) {}
  core::Result<std::unique_ptr<core::WritableFile>> open_writable(const core::Path& p, core::OpenMode how,
                                                                  uint32_t mode) override {
    auto file = ForwardingEnv::open_writable(p, how, mode);
    if (!file.ok() || !is_session_log_name(p.filename().string())) return file;
    return std::unique_ptr<core::WritableFile>(new File(std::move(file.value()), *this));
  }
  bool wait_stalled() {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return stalled_; });
  }
  void release() {
    std::lock_guard lk(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  class File final : public core::WritableFile {
   public:
    File(std::unique_ptr<core::WritableFile> base, StallingLog& env) : base_(std::move(base)), env_(env) {}
    core::Status append(std::string_view data) override {
      if (data.find(env_.stall_) != std::string_view::npos) {
        std::unique_lock lk(env_.mu_);
        env_.stalled_ = true;
        env_.cv_.notify_all();
        env_.cv_.wait(lk, [&] { return env_.released_; });
      }
      return base_->append(data);
    }
    core::Status sync() override { return base_->sync(); }
    core::Status close() override { return base_->close(); }

   private:
    std::unique_ptr<core::WritableFile> base_;
    StallingLog& env_;
  };
  std::string stall_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stalled_ = false, released_ = false;
};

}  // namespace

TEST_F(LoggerTest, LinesOffThePathNeverWaitForTheDiskAndKeepTheLogsOrder) {
  auto env = std::make_shared<StallingLog>("stall-1");
  core::ScopedEnv scoped(env);
  session_log_init();
  // The delivery's thread hands its lines over and goes on while the disk
  // stalls on the first of them.
  auto delivery = std::async(std::launch::async, [] {
    SessionLogOffPath off_path;
    session_log_line(LogLevel::Info, "t", "stall-1");
    session_log_line(LogLevel::Warn, "t", "off-2");
  });
  EXPECT_EQ(delivery.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  ASSERT_TRUE(env->wait_stalled());
  env->release();
  delivery.get();
  // A line written directly comes after every line handed over before it,
  // whether or not the writer has written those yet.
  session_log_line(LogLevel::Info, "t", "direct-3");
  {
    SessionLogOffPath off_path;
    session_log_line(LogLevel::Info, "t", "off-4");
  }
  session_log_line(LogLevel::Info, "t", "direct-5");
  const std::string text = log_text();
  size_t at = 0;
  for (const char* line : {"[t] stall-1\n", "WARN  [pid=", "[t] off-2\n", "[t] direct-3\n", "[t] off-4\n",
                           "[t] direct-5\n"}) {
    const size_t next = text.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << " in order in:\n" << text;
    at = next;
  }
}

TEST(LogFormat, LineShapeIsExact) {
  auto clock = std::make_shared<core::ManualClock>();
  clock->set_utc(core::WallTime{} + std::chrono::milliseconds(1797274472123));  // 2026-12-14T18:54:32.123Z
  core::set_clock(clock);
  std::string pid = std::to_string(getpid());
  EXPECT_EQ(format_log_line(LogLevel::Info, "mac/tap", "hello"),
            "2026-12-14T18:54:32.123Z INFO  [pid=" + pid + "] [mac/tap] hello\n");
  EXPECT_EQ(format_log_line(LogLevel::Warn, "session", "w"),
            "2026-12-14T18:54:32.123Z WARN  [pid=" + pid + "] [session] w\n");
  EXPECT_EQ(format_log_line(LogLevel::Fatal, "panic", "SESSION_END_CRASH a\nbacktrace"),
            "2026-12-14T18:54:32.123Z FATAL [pid=" + pid + "] [panic] SESSION_END_CRASH a\nbacktrace\n");
  // Page lines cannot start a line of their own.
  EXPECT_EQ(format_log_line(LogLevel::Info, "fe/main", "x\n2026 INFO  [pid=1] [session] SESSION_END_GRACEFUL"),
            "2026-12-14T18:54:32.123Z INFO  [pid=" + pid +
                "] [fe/main] x\\n2026 INFO  [pid=1] [session] SESSION_END_GRACEFUL\n");
  core::set_clock(nullptr);
}

TEST(LogFormat, MarkersCountOnlyWhereTheProcessWritesThem) {
  struct Case {
    std::string line;
    bool graceful, crash;
  } cases[] = {
      {"2026-12-14T18:54:32.123Z INFO  [pid=1] [session] SESSION_END_GRACEFUL", true, false},
      {"2026-12-14T18:54:32.123Z INFO  [pid=1] [fe/main] SESSION_END_GRACEFUL", false, false},
      {"2026-12-14T18:54:32.123Z WARN  [pid=1] [session] SESSION_END_GRACEFUL", false, false},
      {"2026-12-14T18:54:32.123Z INFO  [pid=1] [fe/x] [session] SESSION_END_GRACEFUL", false, false},
      {"2026-12-14T18:54:32.123Z FATAL [pid=1] [panic] SESSION_END_CRASH panicked at a:1:2", false, true},
      {"2026-12-14T18:54:32.123Z ERROR [pid=1] [panic] SESSION_END_CRASH panicked at a:1:2", false, false},
      {"2026-12-14T18:54:32.123Z FATAL [pid=1] [fe] SESSION_END_CRASH x", false, false},
      {"SESSION_END_GRACEFUL", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_graceful_marker(c.line), c.graceful) << c.line;
    EXPECT_EQ(is_crash_marker(c.line), c.crash) << c.line;
  }
}

TEST_F(LoggerTest, InitOpensPrivateLogAndWritesFirstLine) {
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  fs::create_directories(root.path() / "quillex");
  ASSERT_EQ(::chmod((root.path() / "quillex").c_str(), 0755), 0);
  session_log_init();
  auto path = session_log_path();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->parent_path(), root.path() / "quillex" / "logs");
  EXPECT_TRUE(std::regex_match(path->filename().string(),
                               std::regex("session-\\d{8}T\\d{6}Z-" + std::to_string(getpid()) + "\\.log")));
  struct stat st {};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((root.path() / "quillex").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(log_text().find("[session] log initialized path=" + path->string() + "\n"), std::string::npos);
}

TEST_F(LoggerTest, VerbosityGatesDebugLines) {
  session_log_init();
  session_log_line(LogLevel::Debug, "t", "hidden-1");
  session_log_line(LogLevel::Info, "t", "shown-1");
  log_set_min_level(LogLevel::Debug);
  session_log_line(LogLevel::Debug, "t", "shown-2");
  log_set_min_level(LogLevel::Info);
  session_log_line(LogLevel::Debug, "t", "hidden-2");
  std::string text = log_text();
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_NE(text.find("DEBUG [pid="), std::string::npos);
  EXPECT_NE(text.find("shown-1"), std::string::npos);
  EXPECT_NE(text.find("shown-2"), std::string::npos);
}

TEST_F(LoggerTest, PruneKeepsNineteenEarlierLogsWithTheirCompanions) {
  fs::path logs = root.path() / "quillex" / "logs";
  fs::create_directories(logs);
  for (int i = 0; i < 25; ++i) {
    char stem[64];
    snprintf(stem, sizeof stem, "session-202601%02dT000000Z-1", i + 1);
    write_file(logs / (std::string(stem) + ".log"), "x\n");
    write_file(logs / (std::string(stem) + ".digest.md"), "d\n");
    write_file(logs / (std::string(stem) + ".diag.jsonl"), "{}\n");
  }
  write_file(logs / "session-a.b.log", "not a log\n");
  write_file(logs / "session-x.log.bak", "not a log\n");
  session_log_init();

  int count = 0;
  for (auto& e : fs::directory_iterator(logs))
    if (is_session_log_name(e.path().filename().string())) ++count;
  EXPECT_EQ(count, 20);
  EXPECT_EQ(session_log_previous_path(), logs / "session-20260125T000000Z-1.log");
  for (int i = 1; i <= 6; ++i) {
    char stem[64];
    snprintf(stem, sizeof stem, "session-202601%02dT000000Z-1", i);
    EXPECT_FALSE(fs::exists(logs / (std::string(stem) + ".log"))) << stem;
    EXPECT_FALSE(fs::exists(logs / (std::string(stem) + ".digest.md"))) << stem;
    EXPECT_FALSE(fs::exists(logs / (std::string(stem) + ".diag.jsonl"))) << stem;
  }
  EXPECT_TRUE(fs::exists(logs / "session-20260107T000000Z-1.digest.md"));
  EXPECT_TRUE(fs::exists(logs / "session-a.b.log"));
  EXPECT_TRUE(fs::exists(logs / "session-x.log.bak"));
}

TEST_F(LoggerTest, UnwritableRootReportsAndLoggingBecomesNoOp) {
  fs::create_directories(root.path() / "ro");
  ASSERT_EQ(::chmod((root.path() / "ro").c_str(), 0500), 0);
  if (::access((root.path() / "ro").c_str(), W_OK) == 0) GTEST_SKIP() << "running with CAP_DAC_OVERRIDE";
  quillon::testing::TestDataRoot read_only(root.path() / "ro");
  quillon::testing::ConsoleCapture console;
  session_log_init();
  std::string err = console.err();
  EXPECT_EQ(err.rfind("[session_log] init failed: ", 0), 0u) << err;
  EXPECT_FALSE(session_log_path());
  session_log_line(LogLevel::Error, "t", "dropped");
}

TEST(DataFolder, RootFollowsEnvironment) {
  auto root_of = [](std::map<std::string, std::string> vars) {
    return core::data_root_from_variables([&](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    });
  };
  {
    quillon::testing::TestDataRoot a(root_of({{"ZORVA_DATA_ROOT", "/srv/q"}, {"HOME", "/home/u"}}));
    EXPECT_EQ(app_data_dir(), fs::path("/srv/q/quillex"));
    EXPECT_EQ(logs_dir(), fs::path("/srv/q/quillex/logs"));
  }
  {
    quillon::testing::TestDataRoot a(root_of({{"ZORVA_DATA_ROOT", ""}, {"XDG_DATA_HOME", "/home/u/.data"}}));
    EXPECT_EQ(app_data_dir(), fs::path("/home/u/.data/quillex"));
  }
  {
    quillon::testing::TestDataRoot a(root_of({{"HOME", "/home/u"}}));
    EXPECT_EQ(app_data_dir(), fs::path("/home/u/.local/share/quillex"));
  }
}

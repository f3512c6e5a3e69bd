#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <sys/stat.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "app/logger.h"
#include "core/clock.h"
#include "digest/diagnostics_writer.h"
#include "digest/session_digest.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::digest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;

std::string line(std::string_view level, std::string_view target, std::string_view msg) {
  return fmt::format("2026-12-14T18:54:32.123Z {} [pid=42] [{}] {}\n", level, target, msg);
}
const std::string kGraceful = line("INFO ", "session", "SESSION_END_GRACEFUL");
const std::string kCrash = line("FATAL", "panic", "SESSION_END_CRASH boom at main.cpp:1");

std::string compose(const std::string& text, std::optional<std::string> diag = std::nullopt) {
  return session_digest_compose("/logs/session-x.log", text, diag);
}

TEST(DigestCompose, OutcomeFollowsMarkersWrittenByTheProcessOnly) {
  struct Case {
    const char* name;
    std::string log;
    const char* outcome;
  } cases[] = {
      {"graceful last", line("INFO ", "session", "start") + kGraceful, kOutcomeClean},
      {"both markers", kGraceful + kCrash, kOutcomeCrash},
      {"neither", line("INFO ", "session", "start"), kOutcomeAbrupt},
      {"page quoting the marker", line("INFO ", "fe/main", "SESSION_END_GRACEFUL"), kOutcomeAbrupt},
      {"crash text at WARN", line("WARN ", "panic", "SESSION_END_CRASH x"), kOutcomeAbrupt},
      {"crash text in another target", line("FATAL", "fe", "SESSION_END_CRASH x") + kGraceful,
       kOutcomeClean},
      {"CRLF line ends", "2026-12-14T18:54:32.123Z INFO  [pid=1] [session] SESSION_END_GRACEFUL\r\n",
       kOutcomeClean},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(compose(c.log), HasSubstr(std::string("- **Outcome:** ") + c.outcome + "\n")) << c.name;
  }
}

TEST(DigestCompose, CleanSessionHasExactShape) {
  std::string log = line("INFO ", "session", "===== SESSION START =====") +
                    line("WARN ", "mac/tap", "slow") + kGraceful;
  std::string expected =
      "# Session digest\n\n"
      "- **Log:** `/logs/session-x.log`\n"
      "- **Outcome:** ✅ clean shutdown\n"
      "- **Counts:** 0 FATAL · 0 ERROR · 1 WARN\n"
      "- **Sidecar:** 0 spawn(s), 0 handshake(s)\n"
      "\n## Environment\n\n"
      "```\n" +
      line("INFO ", "session", "===== SESSION START =====") + kGraceful +
      "```\n"
      "\n"
      "## Last 30 error/fatal lines\n\n"
      "_(none — no ERROR or FATAL lines this session)_\n";
  EXPECT_EQ(compose(log), expected);
}

TEST(DigestCompose, CrashRecordFillsPanicSectionWithFirstEightyLines) {
  std::string log = kCrash;
  for (int i = 0; i < 100; ++i) log += fmt::format("   {}: frame_{}\n", i, i);
  log += line("INFO ", "other", "after");
  log += "not captured\n";
  std::string d = compose(log);
  EXPECT_THAT(d, HasSubstr(kOutcomeCrash));
  EXPECT_THAT(d, HasSubstr("- **Counts:** 1 FATAL · 0 ERROR · 0 WARN\n"));
  EXPECT_THAT(d, HasSubstr("## Panic / backtrace\n\n```\n" + kCrash + "   0: frame_0\n"));
  EXPECT_THAT(d, HasSubstr("   78: frame_78\n```\n"));  // the crash line and 79 frames
  EXPECT_THAT(d, Not(HasSubstr("frame_79\n")));
  EXPECT_THAT(d, Not(HasSubstr("not captured")));
}

TEST(DigestCompose, LastThirtyErrorLinesInOrderButAllCounted) {
  std::string log;
  for (int i = 0; i < 45; ++i) log += line(i % 3 == 0 ? "FATAL" : "ERROR", "x", fmt::format("e{:02}", i));
  std::string d = compose(log);
  EXPECT_THAT(d, HasSubstr("- **Counts:** 15 FATAL · 30 ERROR · 0 WARN\n"));
  EXPECT_THAT(d, Not(HasSubstr("] e14\n")));
  EXPECT_THAT(d, HasSubstr("] e15\n"));
  EXPECT_LT(d.find("] e15\n"), d.find("] e44\n"));
  EXPECT_THAT(d, HasSubstr("_(no session header found)_\n"));
  EXPECT_THAT(d, Not(HasSubstr("## Panic")));
}

TEST(DigestCompose, SidecarAndResourceLines) {
  std::string log = line("INFO ", "sidecar/main", "spawned pid=7") +
                    line("INFO ", "sidecar/main", "handshake complete") +
                    line("INFO ", "other", "spawned pid=9");
  EXPECT_THAT(compose(log), HasSubstr("- **Sidecar:** 1 spawn(s), 1 handshake(s)\n"));
  EXPECT_THAT(compose(log), Not(HasSubstr("Resource peak")));
  EXPECT_THAT(compose(log, std::string("")), Not(HasSubstr("Resource peak")));

  std::string one = diag_sample_line(core::WallTime{}, 30);
  EXPECT_THAT(compose(log, one),
              HasSubstr("- **Resource peak:** mem 0 MB · working-set peak 0 MB · GDI 0 · USER 0 · "
                        "threads 0\n"));
  std::string mixed = "{\"mem_mb\":12.6,\"peak_mb\":\"x\",\"threads\":4}\n{half\n{\"mem_mb\":3,\"gdi\":9}\n";
  EXPECT_THAT(compose(log, mixed),
              HasSubstr("mem 13 MB · working-set peak 0 MB · GDI 9 · USER 0 · threads 4\n"));
}

TEST(DiagSample, LineHasKeysInOrderWithoutSpaces) {
  core::WallTime t = core::WallTime{} + std::chrono::milliseconds(1767323045678);  // 2026-01-02
  EXPECT_EQ(diag_sample_line(t, 60),
            "{\"ts\":\"2026-01-02T03:04:05.678Z\",\"elapsed_s\":60,\"mem_mb\":0.0,\"peak_mb\":0.0,"
            "\"gdi\":0,\"user\":0,\"threads\":0,\"wv_mem_mb\":0.0,\"wv_procs\":0}\n");
}

class DigestFiles : public ::testing::Test {
 protected:
  void SetUp() override { app::session_log_reset_for_testing(); }
  void TearDown() override { app::session_log_reset_for_testing(); }
  TempDir root_;
  quillon::testing::TestDataRoot env_{root_.path()};
  std::filesystem::path logs() { return app::logs_dir(); }
};

TEST_F(DigestFiles, WriteProducesBothFilesAndCommandReadsNewest) {
  EXPECT_EQ(logs_read_last_digest(), kNoDigestYet);
  std::filesystem::create_directories(logs());
  auto log = logs() / "session-20261214T185432Z-42.log";
  write_file(log, line("INFO ", "session", "hello") + kGraceful);
  write_file(session_diag_path(log), diag_sample_line(core::WallTime{}, 30));
  session_digest_write(log);
  std::string d = read_file(logs() / "session-20261214T185432Z-42.digest.md");
  EXPECT_THAT(d, HasSubstr(kOutcomeClean));
  EXPECT_THAT(d, HasSubstr("Resource peak"));
  EXPECT_EQ(read_file(logs() / kLastDigestName), d);
  EXPECT_EQ(logs_read_last_digest(), d);
  struct stat st{};
  ASSERT_EQ(::stat((logs() / kLastDigestName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DigestFiles, UnreadableLogWritesNothingAndWarns) {
  app::session_log_init();
  auto missing = logs() / "session-20200101T000000Z-1.log";
  session_digest_write(missing);
  EXPECT_FALSE(std::filesystem::exists(logs() / kLastDigestName));
  EXPECT_THAT(read_file(*app::session_log_path()),
              HasSubstr("[digest] could not read " + missing.string() + " for digest: "));
}

TEST_F(DigestFiles, CrashIsReportedAtNextStartOnce) {
  std::filesystem::create_directories(logs());
  auto prev = logs() / "session-20200101T000000Z-1.log";
  write_file(prev, line("INFO ", "session", "start") + kCrash + "  0: frame\n");
  app::session_log_init();  // records `prev` as the previous log
  ASSERT_EQ(app::session_log_previous_path(), prev);

  EXPECT_TRUE(session_digest_check_previous());
  std::string current = read_file(*app::session_log_path());
  EXPECT_THAT(current, HasSubstr("WARN  [pid=" + std::to_string(getpid()) + "] [digest] previous session " +
                                 prev.string() +
                                 " ended without a graceful marker — generating crash digest"));
  std::string d = read_file(session_digest_path(prev));
  EXPECT_THAT(d, HasSubstr(kOutcomeCrash));
  EXPECT_THAT(d, HasSubstr("## Panic / backtrace\n\n```\n" + kCrash + "  0: frame\n```\n"));
  EXPECT_EQ(logs_read_last_digest(), d);

  // The digest exists now: a second check does nothing.
  EXPECT_FALSE(session_digest_check_previous());
}

TEST_F(DigestFiles, CleanPreviousSessionWithoutDigestGetsOneWithoutWarning) {
  std::filesystem::create_directories(logs());
  auto prev = logs() / "session-20200101T000000Z-1.log";
  write_file(prev, kGraceful);
  app::session_log_init();
  EXPECT_TRUE(session_digest_check_previous(prev));
  EXPECT_THAT(read_file(*app::session_log_path()), Not(HasSubstr("without a graceful marker")));
  EXPECT_THAT(read_file(session_digest_path(prev)), HasSubstr(kOutcomeClean));
  // An unreadable previous log: nothing at all.
  EXPECT_FALSE(session_digest_check_previous(logs() / "session-20190101T000000Z-1.log"));
}

TEST_F(DigestFiles, InvalidUtf8InLogStillGivesDigest) {
  std::filesystem::create_directories(logs());
  auto log = logs() / "session-20261214T185432Z-43.log";
  write_file(log, line("ERROR", "x", "bad \xff byte") + kGraceful);
  session_digest_write(log);
  std::string d = logs_read_last_digest();
  EXPECT_THAT(d, HasSubstr("bad \xEF\xBF\xBD byte"));
  EXPECT_THAT(d, HasSubstr(kOutcomeClean));
}

size_t line_count(const std::filesystem::path& f) {
  std::string t = read_file(f);
  return static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
}

// Waits (in real time, bounded) until the writer has appended n lines.
bool await_lines(const std::filesystem::path& f, size_t n) {
  for (int i = 0; i < 5000; ++i) {
    if (line_count(f) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(DiagnosticsWriter, SamplesEveryThirtySecondsOnTheInjectedClock) {
  TempDir dir;
  auto file = dir / "sub" / "s.diag.jsonl";
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  std::atomic<bool> stop{false};
  std::thread t([&] { diagnostics_writer_loop(file, &stop); });

  ASSERT_TRUE(clock->await_waiters(1));
  EXPECT_TRUE(std::filesystem::exists(file));  // created empty at start
  EXPECT_EQ(line_count(file), 0u);
  clock->advance(std::chrono::seconds(29));
  ASSERT_TRUE(clock->await_waiters(1));
  EXPECT_EQ(line_count(file), 0u);
  clock->advance(std::chrono::seconds(1));
  ASSERT_TRUE(await_lines(file, 1));
  ASSERT_TRUE(clock->await_waiters(1));
  clock->advance(std::chrono::seconds(30));
  ASSERT_TRUE(await_lines(file, 2));
  ASSERT_TRUE(clock->await_waiters(1));

  std::string text = read_file(file);
  EXPECT_THAT(text, HasSubstr("\"elapsed_s\":30,"));
  EXPECT_THAT(text, HasSubstr("\"elapsed_s\":60,"));
  EXPECT_EQ(line_count(file), 2u);
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  stop = true;
  clock->advance(std::chrono::seconds(30));
  t.join();
  core::set_clock(nullptr);
}

}  // namespace
}  // namespace quillon::digest

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

#include <thread>

#include "core/env.h"
#include "app/current_user.h"
#include "app/logger.h"
#include "app/store_files.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

using namespace quillon::app;
using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;
namespace fs = std::filesystem;

TEST(AtomicWrite, ReplacesTargetPrivatelyAndSweepsLeftovers) {
  TempDir dir;
  fs::path target = dir / "settings.json";
  write_file(target, "old");
  write_file(dir / "settings.json.tmp-deadbeef", "stale from a crash");
  fs::last_write_time(dir / "settings.json.tmp-deadbeef", fs::file_time_type::clock::now() - std::chrono::hours(1));
  // Fresh: another process's write in progress in a shared folder.
  write_file(dir / "settings.json.tmp-inflight", "being written");
  write_file(dir / "other.json.tmp-1", "another file's leftover");
  ASSERT_TRUE(quillon::core::env().write_file_atomic(target, "{\"new\":true}").ok());
  EXPECT_EQ(read_file(target), "{\"new\":true}");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(dir / "settings.json.tmp-deadbeef"));
  EXPECT_TRUE(fs::exists(dir / "settings.json.tmp-inflight"));
  EXPECT_TRUE(fs::exists(dir / "other.json.tmp-1"));
}

TEST(AtomicWrite, BadPathsAreRefusedWithTheirTexts) {
  auto root = quillon::core::env().write_file_atomic("/", "x");
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(root.error(), "atomic_write: path has no parent directory");
  auto dots = quillon::core::env().write_file_atomic("/tmp/..", "x");
  ASSERT_FALSE(dots.ok());
  EXPECT_EQ(dots.error(), "atomic_write: path has no file name");
  TempDir dir;
  auto missing = quillon::core::env().write_file_atomic(dir / "no-such-folder" / "x.json", "x");
  EXPECT_FALSE(missing.ok());
}

TEST(AtomicWrite, BareFileNameIsWrittenInWorkingDirectory) {
  TempDir dir;
  fs::path old = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_TRUE(quillon::core::env().write_file_atomic("x.json", "bare").ok());
  fs::current_path(old);
  EXPECT_EQ(read_file(dir / "x.json"), "bare");
}

TEST(AtomicWrite, ConcurrentWritersNeverLeaveAPartialFile) {
  TempDir dir;
  fs::path target = dir / "store.json";
  std::string a(200000, 'a'), b(200000, 'b');
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i)
        if (!quillon::core::env().write_file_atomic(target, (t % 2) ? a : b).ok()) ++failures;
    });
  }
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      std::string s = read_file(target);
      if (!s.empty()) {
        ASSERT_TRUE(s == a || s == b) << "partial file of " << s.size() << " bytes";
      }
    }
  });
  for (auto& w : writers) w.join();
  stop = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  for (auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename(), "store.json") << "left behind: " << e.path();
}

TEST(SanitizeFileName, Cases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a : b", "a _ b"},
      {"a\tb", "a b"},
      {"...", "Untitled"},
      {"", "Untitled"},
      {"lpt1", "lpt1_"},
      {"CON", "CON_"},
      {"con.txt", "con.txt"},
      {"COM10", "COM10"},
      {"a/b\\c|d?e*f<g>h\"i", "a_b_c_d_e_f_g_h_i"},
      {"  spaced \u2003 out  ", "spaced out"},
      {"name. . .", "name"},
      {"caf\u00e9\x01x", "caf\u00e9 x"},
      {std::string(100, 'x'), std::string(80, 'x')},
      {std::string(79, 'x') + " y", std::string(79, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
}

TEST(StoreHelpers, DeviceFilterAndRandomBytes) {
  EXPECT_TRUE(keep_for_device("", "abc"));
  EXPECT_TRUE(keep_for_device("abc", "abc"));
  EXPECT_FALSE(keep_for_device("xyz", "abc"));
  auto r1 = random_bytes_32(), r2 = random_bytes_32();
  EXPECT_EQ(r1.size(), 32u);
  EXPECT_NE(r1, r2);
}

TEST(Ownership, WarnsOncePerFileWhileSignedIn) {
  TempDir root;
  quillon::testing::TestDataRoot env(root.path());
  session_log_reset_for_testing();
  session_log_init();
  ownership_registry_clear();

  ownership_check_foreign("notes.json", std::string("other"));  // nobody signed in: silent
  set_current_user_provider([] { return std::optional<std::string>("me"); });
  ownership_check_foreign("notes.json", std::string("me"));
  ownership_check_foreign("notes.json", std::nullopt);
  ownership_check_foreign("notes.json", std::string("other"));
  ownership_check_foreign("notes.json", std::string("other"));
  ownership_check_foreign("snippets.json", std::string(""));
  std::string text = read_file(*session_log_path());
  set_current_user_provider(nullptr);
  session_log_reset_for_testing();

  auto count = [&](const std::string& needle) {
    size_t n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("[ownership]"), 2u);
  EXPECT_EQ(count("WARN  [pid="), 2u);
  EXPECT_NE(text.find("notes.json carries another account's ownerId (file=other current=me) \u2014 "
                      "loading anyway; the next save re-stamps it\n"),
            std::string::npos);
  EXPECT_NE(text.find("snippets.json carries another account's ownerId (file= current=me)"), std::string::npos);
}

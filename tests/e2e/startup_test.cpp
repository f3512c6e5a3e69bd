// Start-up and shutdown records: the session digest the program leaves
// behind, read back the way the front end reads it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
using ::testing::HasSubstr;

TEST(Startup, CleanExitLeavesACleanDigestBesideTheLog) {
  TempDir root;
  std::filesystem::path log_path;
  {
    Program p(root.path());
    ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
    ASSERT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
    ASSERT_EQ(p.wait_exit(), 0);
  }
  auto logs = root.path() / "quillex" / "logs";
  for (auto& e : std::filesystem::directory_iterator(logs))
    if (e.path().extension() == ".log") log_path = e.path();
  ASSERT_FALSE(log_path.empty());

  std::string last = read_file(logs / "last-session-digest.md");
  EXPECT_THAT(last, HasSubstr("- **Log:** `" + log_path.string() + "`\n"));
  EXPECT_THAT(last, HasSubstr("- **Outcome:** ✅ clean shutdown\n"));
  EXPECT_THAT(last, HasSubstr("## Environment\n\n```\n"));  // the session's own header lines
  auto own = logs / (log_path.stem().string() + ".digest.md");
  EXPECT_EQ(read_file(own), last);
  struct stat st{};
  ASSERT_EQ(::stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

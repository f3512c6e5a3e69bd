// The account folders of tether's sealed files: which user ids name one,
// the move of an older release's file, the one stamp per process and
// account, and the sweep of folders unused for 90 days.
#include <filesystem>

#include "fixture.h"
#include "support/temp_dir.h"
#include "tether/state_files.h"

namespace quillon::tether {
namespace {

namespace fs = std::filesystem;
using quillon::testing::read_file;
using quillon::testing::write_file;

class StateFiles : public test::TetherFiles {
 protected:
  void SetUp() override {
    TetherFiles::SetUp();
    tether_state_files_reset_for_testing();
  }
  void age(const fs::path& p, int days) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
  }
};

TEST_F(StateFiles, UserIdsThatNameAnAccountFolder) {
  const std::pair<std::string, bool> cases[] = {
      {"abc-DEF-123", true}, {std::string(64, 'a'), true}, {std::string(65, 'a'), false}, {"", false},
      {"a_b", false},        {"a.b", false},               {"a/b", false},               {"..", false},
  };
  for (const auto& [id, ok] : cases) EXPECT_EQ(tether_user_id_qualifies(id), ok) << id;
  sign_in("Abc-DEF");
  EXPECT_EQ(tether_pairs_path(), data() / "tether" / "abc-def" / "pairs.zc");
  sign_in("a_b");
  EXPECT_FALSE(tether_pairs_path().has_value());
  auth::auth_session_clear();
  EXPECT_FALSE(tether_identity_path().has_value());
}

TEST_F(StateFiles, MovesTheLegacyFileOnlyWhenTheNewOneIsMissing) {
  sign_in("u1");
  write_file(data() / "tether_pairs.zc", "old pairs");
  auto path = tether_pairs_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(read_file(*path), "old pairs");
  EXPECT_FALSE(fs::exists(data() / "tether_pairs.zc"));
  EXPECT_NE(log().find("moved tether_pairs.zc into the account folder"), std::string::npos);

  write_file(data() / "tether_identity.zc", "legacy");
  write_file(data() / "tether" / "u1" / "identity.zc", "current");
  EXPECT_EQ(read_file(*tether_identity_path()), "current");
  EXPECT_EQ(read_file(data() / "tether_identity.zc"), "legacy");
}

TEST_F(StateFiles, StampsOncePerAccountAndSweepsStaleFoldersOnce) {
  fs::create_directories(data() / "tether" / "stale");
  write_file(data() / "tether" / "stale" / "last_used", "x");
  age(data() / "tether" / "stale" / "last_used", 91);
  fs::create_directories(data() / "tether" / "recent");
  write_file(data() / "tether" / "recent" / "last_used", "x");
  age(data() / "tether" / "recent" / "last_used", 89);
  fs::create_directories(data() / "tether" / "unstamped");
  age(data() / "tether" / "unstamped", 91);
  fs::create_directories(data() / "tether" / "me");
  write_file(data() / "tether" / "me" / "last_used", "x");
  age(data() / "tether" / "me" / "last_used", 400);

  sign_in("me");
  ASSERT_TRUE(tether_pairs_path().has_value());
  EXPECT_FALSE(fs::exists(data() / "tether" / "stale"));
  EXPECT_FALSE(fs::exists(data() / "tether" / "unstamped"));
  EXPECT_TRUE(fs::exists(data() / "tether" / "recent"));
  EXPECT_TRUE(fs::exists(data() / "tether" / "me"));
  EXPECT_NE(log().find("removed 2 account folder(s) unused for 90 days"), std::string::npos);
  const fs::path stamp = data() / "tether" / "me" / "last_used";
  EXPECT_NE(read_file(stamp), "x") << "the current account is stamped";

  // A second resolution writes no stamp and sweeps nothing.
  write_file(stamp, "kept");
  fs::create_directories(data() / "tether" / "stale2");
  age(data() / "tether" / "stale2", 200);
  ASSERT_TRUE(tether_identity_path().has_value());
  EXPECT_EQ(read_file(stamp), "kept");
  EXPECT_TRUE(fs::exists(data() / "tether" / "stale2"));

  // Another account is stamped at its first resolution.
  sign_in("other");
  ASSERT_TRUE(tether_pairs_path().has_value());
  EXPECT_TRUE(fs::exists(data() / "tether" / "other" / "last_used"));
}

}  // namespace
}  // namespace quillon::tether

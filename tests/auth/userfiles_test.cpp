// The per-account userfiles folder and its fixed answers on this platform.
#include <gmock/gmock.h>

#include "account_fixture.h"
#include "auth/userfiles.h"

namespace quillon::auth::testing {
namespace {

using UserFilesTest = AccountTest;

TEST_F(UserFilesTest, SignedOutAndSignedInAnswers) {
  EXPECT_EQ(userfiles_get_status().dump(),
            R"({"exists":false,"hidden":false,"path":"","folderCount":0,"totalSizeMb":0.0})");
  EXPECT_EQ(userfiles_ensure_dir().error(), "Not authenticated");
  EXPECT_EQ(userfiles_hide().error(), "Not authenticated");

  auth_session_set(AuthState{"u-1", "e", "t", "f", "2026-12-14T18:54:32+00:00"});
  auto dir = data() / "userfiles" / "u-1";
  EXPECT_TRUE(userfiles_hide().ok());  // no folder: nothing to hide
  EXPECT_EQ(userfiles_unhide().error(), kHiddenUnsupported);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // Private like the data folder, the shared parent too.
  for (const auto& d : {dir.parent_path(), dir})
    EXPECT_EQ(std::filesystem::status(d).permissions(), std::filesystem::perms::owner_all) << d;
  EXPECT_EQ(userfiles_hide().error(), kHiddenUnsupported);
  EXPECT_EQ(userfiles_open_in_explorer().error(), kExplorerUnsupported);
  EXPECT_EQ(*userfiles_ensure_dir(), dir.string());

  auto empty = userfiles_get_status();
  EXPECT_EQ(empty["exists"], true);
  EXPECT_EQ(empty["folderCount"], 0);
  EXPECT_EQ(empty["totalSizeMb"], 0.0);
  std::filesystem::create_directories(dir / "a" / "b");
  write_file(dir / "a" / "b" / "f.bin", std::string(524288, 'x'));
  write_file(dir / "top.bin", std::string(524288, 'y'));
  auto full = userfiles_get_status();
  EXPECT_EQ(full["folderCount"], 1);
  EXPECT_DOUBLE_EQ(full["totalSizeMb"].get<double>(), 1.0);
  EXPECT_EQ(full["path"], dir.string());
}

TEST_F(UserFilesTest, AnIdThatIsNoPlainNameMakesNoFolder) {
  auth_session_set(AuthState{"../escape", "e", "t", "f", "2026-12-14T18:54:32+00:00"});
  EXPECT_FALSE(userfiles_ensure_dir().ok());
  EXPECT_FALSE(std::filesystem::exists(data() / "escape"));
}

}  // namespace
}  // namespace quillon::auth::testing

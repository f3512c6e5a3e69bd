// Files through the POSIX environment: the rename that never replaces (and
// says so instead of failing), and extended attributes, which a name the
// file system refuses fails with the system's error.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cstdlib>

#include "core/posix_env.h"
#include "support/temp_dir.h"

namespace quillon::core {
namespace {

using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;

TEST(PosixEnvFiles, RenameWithoutReplaceKeepsWhatIsThere) {
  PosixEnv env(DataRoot{});
  TempDir dir;
  write_file(dir / "a", "first");
  write_file(dir / "taken", "kept");

  auto refused = env.rename_no_replace(dir / "a", dir / "taken");
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_FALSE(*refused);
  EXPECT_EQ(read_file(dir / "taken"), "kept");
  EXPECT_EQ(read_file(dir / "a"), "first");

  auto moved = env.rename_no_replace(dir / "a", dir / "b");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_TRUE(*moved);
  EXPECT_EQ(read_file(dir / "b"), "first");
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));

  auto missing = env.rename_no_replace(dir / "a", dir / "c");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(PosixEnvFiles, ExtendedAttributesAreSetOrRefusedWithTheSystemsError) {
  PosixEnv env(DataRoot{});
  TempDir dir;
  write_file(dir / "f", "x");
  // A name outside the namespaces Linux knows is refused.
  auto refused = env.set_xattr(dir / "f", "com.apple.quarantine", "0081;00000000;Zorva;");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Operation not supported");

  auto set = env.set_xattr(dir / "f", "user.quillon.test", "v1");
  if (!set) GTEST_SKIP() << "user attributes are not supported here: " << set.error();
  char buf[16] = {};
  const ssize_t n = ::getxattr((dir / "f").c_str(), "user.quillon.test", buf, sizeof buf);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::string(buf, 2), "v1");
  EXPECT_FALSE(env.set_xattr(dir / "missing", "user.quillon.test", "v1"));
}

// The variables: unset and empty differ for `variable`, not for
// `variable_text`; an unset variable is gone for later reads; HOME names the
// home folder only when it holds a path.
TEST(PosixEnvVariables, ReadUnsetAndHome) {
  PosixEnv env(DataRoot{});
  ::setenv("QUILLON_ENV_TEST_SET", "v1", 1);
  ::setenv("QUILLON_ENV_TEST_EMPTY", "", 1);
  ::unsetenv("QUILLON_ENV_TEST_NONE");
  EXPECT_EQ(env.variable("QUILLON_ENV_TEST_SET"), "v1");
  EXPECT_EQ(env.variable("QUILLON_ENV_TEST_EMPTY"), "");
  EXPECT_EQ(env.variable_text("QUILLON_ENV_TEST_EMPTY"), std::nullopt);
  EXPECT_EQ(env.variable("QUILLON_ENV_TEST_NONE"), std::nullopt);

  env.unset_variable("QUILLON_ENV_TEST_SET");
  EXPECT_EQ(env.variable("QUILLON_ENV_TEST_SET"), std::nullopt);
  EXPECT_EQ(::getenv("QUILLON_ENV_TEST_SET"), nullptr);

  const char* saved = ::getenv("HOME");
  const std::string home = saved ? saved : "";
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(env.home_dir(), Path("/home/someone"));
  ::setenv("HOME", "", 1);
  EXPECT_EQ(env.home_dir(), std::nullopt);
  if (saved) ::setenv("HOME", home.c_str(), 1);
  else ::unsetenv("HOME");
  ::unsetenv("QUILLON_ENV_TEST_EMPTY");
}

}  // namespace
}  // namespace quillon::core

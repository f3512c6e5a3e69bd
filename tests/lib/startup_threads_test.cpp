#include <gtest/gtest.h>

#include "app/logger.h"
#include "lib/startup_threads.h"
#include "shell/autostart.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

using namespace quillon;
using quillon::testing::read_file;
using quillon::testing::TempDir;

namespace {

struct EnvVar {
  EnvVar(const char* n, const std::string& v) : name(n) {
    if (const char* o = getenv(n)) old = o;
    setenv(n, v.c_str(), 1);
  }
  ~EnvVar() {
    if (old) setenv(name, old->c_str(), 1);
    else unsetenv(name);
  }
  const char* name;
  std::optional<std::string> old;
};

}  // namespace

TEST(Autostart, DevBuildIsNotRegisteredAndRemovalAlwaysRuns) {
  TempDir root, config;
  quillon::testing::TestDataRoot data(root.path());
  EnvVar xdg("XDG_CONFIG_HOME", config.path().string());
  app::session_log_reset_for_testing();
  app::session_log_init();

  // The test binary lives in the build tree: a development build.
  ASSERT_TRUE(lib::running_from_build_tree());
  lib::autostart_apply_setting(true, "startup");
  EXPECT_FALSE(shell::autostart_is_enabled());

  ASSERT_TRUE(shell::autostart_enable().ok());
  lib::autostart_apply_setting(false, "settings");
  EXPECT_FALSE(shell::autostart_is_enabled());

  std::string log = read_file(*app::session_log_path());
  app::session_log_reset_for_testing();
  EXPECT_NE(log.find("WARN  [pid="), std::string::npos);
  EXPECT_NE(log.find("[autostart] launch at login not registered (startup): not running from an .app bundle (dev build)\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[autostart] launch at login disabled (settings)\n"), std::string::npos) << log;
}

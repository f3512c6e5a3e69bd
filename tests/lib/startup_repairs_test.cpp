// The pointer-speed baseline restored at start from mouse_speed_baseline.txt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/legacy_migration.h"
#include "lib/startup_repairs.h"
#include "support/console_capture.h"
#include "mouse_throttle/mouse_throttle_state.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::lib {
namespace {

using quillon::testing::TempDir;
using quillon::testing::write_file;

TEST(MouseSpeedBaseline, FileContentIsOneSigned32BitIntegerWithBlanksAround) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"42", 42},
      {"  42 \n", 42},
      {"\t-17\r\n", -17},
      {"+8", 8},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {" \n", std::nullopt},
      {"fast", std::nullopt},
      {"4 2", std::nullopt},
      {"42px", std::nullopt},
      {"+-3", std::nullopt},
      {"-", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mouse_speed_baseline_parse(c.text), c.value) << '"' << c.text << '"';
}

TEST(MouseSpeedBaseline, RestoreLoadsTheFileIntoTheThrottleAndSetsAnUnreadableOneAside) {
  TempDir root;
  quillon::testing::TestDataRoot data(root.path());
  auto& state = mouse_throttle::mouse_throttle_state();
  const auto path = mouse_speed_baseline_path();
  std::filesystem::create_directories(path.parent_path());

  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::optional<int32_t> baseline;
    const char* out;
  } cases[] = {
      {"missing", std::nullopt, std::nullopt, ""},
      {"a word", "slow\n", std::nullopt, ""},
      {"signed with blanks", " -5 \n", -5, "[MouseThrottle] Loaded baseline speed from disk: -5\n"},
      {"plain", "42", 42, "[MouseThrottle] Loaded baseline speed from disk: 42\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    if (c.file) write_file(path, *c.file);
    {
      std::lock_guard g(state.lock);
      state.baseline.reset();
    }
    quillon::testing::ConsoleCapture console;
    mouse_speed_baseline_restore();
    EXPECT_EQ(console.out(), c.out);
    EXPECT_EQ(mouse_throttle::mouse_throttle_baseline(), c.baseline);
    // A file without a speed is renamed aside; a good one stays.
    EXPECT_EQ(std::filesystem::exists(path), c.baseline.has_value());
    bool aside = false;
    for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
      if (e.path().filename().string().starts_with("mouse_speed_baseline.txt.invalid-")) {
        aside = true;
        std::filesystem::remove(e.path());
      }
    EXPECT_EQ(aside, c.file.has_value() && !c.baseline.has_value());
  }
  // The platform cannot read the pointer speed, so nothing replaces a missing file.
  EXPECT_EQ(mouse_throttle::mouse_throttle_current_speed().error(),
            "Mouse speed control not available on this platform");
}

}  // namespace
}  // namespace quillon::lib

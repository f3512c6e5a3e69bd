// The keyboard listener's start on its own thread: the settings it copies into
// the hook's flags, its console lines, the announcement and the state it
// leaves for the input pipeline.
#include <gtest/gtest.h>

#include <filesystem>

#include "expansion/expansion_switch.h"
#include "keyboard/hook_state.h"
#include "keyboard/hook_worker_pool.h"
#include "lib/keyboard_listener_worker.h"
#include "platform/macos/inject/synthetic_input.h"
#include "settings/runtime/modifier_overlay_flag.h"
#include "settings/runtime/settings_apply.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::lib {
namespace {

using quillon::testing::TempDir;
using quillon::testing::write_file;

TEST(KeyboardListenerWorker, CopiesTheSettingsIntoTheHookFlagsAndAnnouncesTheHook) {
  TempDir root;
  quillon::testing::TestDataRoot data(root.path());
  std::filesystem::create_directories(root / "quillex");
  write_file(root / "quillex" / "settings.json",
             R"({"expansionDisabled": true, "didivovuvEnabled": false, "modifierOverlayEnabled": true,
                 "disableNearScreenEdges": true})");
  settings::settings_store_reset_for_testing();
  settings::hotswap_flag() = true;
  platform::macos::SyntheticInputScope raised;
  bool announced_ready = false;
  keyboard_listener_when_started([&] { announced_ready = true; });
  auto events = shell::event_log_after(0);
  uint64_t seq = events.empty() ? 0 : events.back().seq;

  quillon::testing::ConsoleCapture console;
  keyboard_listener_start_worker(nullptr);
  std::string out = console.out();

  EXPECT_EQ(out,
            "[KeyboardHook] Starting global keyboard listener...\n"
            "[KeyboardHook] Expansion is disabled (from settings)\n"
            "[KeyboardHook] Modifier overlay is enabled (from settings)\n"
            "[KeyboardHook] Disable near screen edges is enabled (from settings)\n"
            "[KeyboardHook] dispatch context installed; sidecar is sole input source\n");
  EXPECT_TRUE(expansion::expansion_disabled_get());
  EXPECT_FALSE(settings::hotswap_flag().load());
  EXPECT_TRUE(settings::modifier_overlay_flag().load());
  EXPECT_TRUE(settings::near_screen_edges_flag().load());
  EXPECT_NE(keyboard::hook_shared(), nullptr);
  EXPECT_FALSE(platform::macos::synthetic_input_state().active.load());
  EXPECT_TRUE(announced_ready);
  bool later = false;
  keyboard_listener_when_started([&] { later = true; });
  EXPECT_TRUE(later);

  int status = 0;
  for (const auto& e : shell::event_log_after(seq))
    if (e.name == "keyboard-hook-status" && e.payload == "active") ++status;
  EXPECT_EQ(status, 1);

  // The indicators' refresh job reads the settings half a second later; let
  // it finish while this test's data folder is still the one in use, or it
  // loads (and writes) the files of whatever test runs next.
  keyboard::hook_worker_pool_wait_idle();
  expansion::expansion_disabled_set(false);
  settings::modifier_overlay_flag() = false;
  settings::near_screen_edges_flag() = false;
  settings::settings_store_reset_for_testing();
}

}  // namespace
}  // namespace quillon::lib

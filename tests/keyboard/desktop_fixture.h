// The keyboard pipeline on the host's desktop: applications and the
// pasteboard back at rest around each test, the events the pages were told
// since the test began, and helpers to hold modifiers around a key, wait
// until every job sleeps on the manual clock, start an application and wait
// for the host's input pipeline.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/data_folder.h"
#include "pipeline_fixture.h"
#include "platform/host/apps.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "platform/host/pasteboard.h"
#include "shell/ipc_events.h"

namespace keyboard_testing {

class DesktopPipelineTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    platform::host::apps_reset();
    platform::host::general_pasteboard_host().reset();
    auto log = shell::event_log_after(0);
    seq_ = log.empty() ? 0 : log.back().seq;
  }
  void TearDown() override {
    PipelineTest::TearDown();
    platform::host::apps_reset();
  }

  // Holds the modifiers around one press and release of the key.
  bool chord(const std::vector<Key>& mods, Key key) {
    for (Key m : mods) press(m);
    bool swallowed = press(key);
    release(key);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) release(*it);
    drain();
    return swallowed;
  }
  // The payloads of the events of that name told since the test began.
  std::vector<nlohmann::json> events(const std::string& name) {
    std::vector<nlohmann::json> out;
    for (const auto& r : shell::event_log_after(seq_))
      if (r.name == name) out.push_back(r.payload);
    return out;
  }
  // Waits (real time) until every running job and thread sleeps on the clock.
  void settle() {
    for (int i = 0; i < 20000; ++i) {
      auto busy = hook_worker_pool_load().busy;
      for (auto id : hook_short_threads().busy()) busy.push_back(id);
      if (std::all_of(busy.begin(), busy.end(), [&](auto id) { return clock_->sleeping(id); })) return;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  int32_t launch(std::string text) {
    auto pid = platform::host::apps_launch(platform::host::AppLaunch("com.example.editor", "Editor", std::move(text)));
    EXPECT_TRUE(pid.ok());
    return pid.ok() ? pid.value() : 0;
  }
  // Waits until the host's input pipeline has delivered every posted event.
  static void host_sync() {
    platform::host::event_wait_processed(platform::host::event_post(platform::host::TapLocation::HID, nullptr));
  }
  std::filesystem::path data_dir() { return app::app_data_dir(); }

  uint64_t seq_ = 0;
};

}  // namespace keyboard_testing

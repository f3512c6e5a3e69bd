// The frontmost-app record fed by activation notifications, the accessibility
// switch of Chromium and Electron applications, focus hand-back and the bundle
// questions, against the host's simulated applications.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "core/clock.h"
#include "desktop_session_log.h"
#include "platform/host/apps.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/workspace/desktop_parts.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "platform/macos/workspace/running_apps.h"
#include "support/temp_dir.h"

using namespace quillon;
using namespace quillon::platform;
using namespace quillon::platform::macos;

namespace {

int32_t launch(std::string bundle, std::string name, bool focus = true, std::string bundle_path = {},
               int ax_delay_ms = 0) {
  host::AppLaunch l;
  l.bundle_id = std::move(bundle);
  l.name = std::move(name);
  l.focus = focus;
  l.bundle_path = std::move(bundle_path);
  l.options.ax_delay_ms = ax_delay_ms;
  auto pid = host::apps_launch(l);
  EXPECT_TRUE(pid.ok());
  return *pid;
}

class Workspace : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  void SetUp() override {
    host::apps_reset();
    frontmost_app_reset();
  }
  void TearDown() override {
    frontmost_app_reset();
    host::apps_reset();
    desktop_connect({});
    main_thread_set_poster(nullptr);
  }
  // Waits (in real time, bounded) for the accessibility switch's log line.
  bool await_log(const std::string& needle) {
    for (int i = 0; i < 500; ++i) {
      if (log_.text().find(needle) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

TEST_F(Workspace, RecordFollowsActivationsAfterRegistration) {
  int32_t editor = launch("com.example.editor", "Editor");
  EXPECT_EQ(frontmost_app_snapshot(), FrontmostApp{});
  frontmost_app_observer_register();
  auto rec = frontmost_app_snapshot();
  EXPECT_EQ(rec.pid, editor);
  EXPECT_EQ(rec.bundle_id, "com.example.editor");
  EXPECT_EQ(rec.exe_path, "/Applications/Editor.app/Contents/MacOS/Editor");
  EXPECT_EQ(rec.exe_name, "Editor");
  EXPECT_EQ(log_.count("mac/ax", "frontmost-app observer registered (front pid " + std::to_string(editor) + ")"), 1);

  int32_t notes = launch("com.example.notes", "notes");
  EXPECT_EQ(frontmost_app_snapshot().pid, notes);
  EXPECT_TRUE(frontmost_exe_in_list({"Other", "NOTES"}));
  EXPECT_FALSE(frontmost_exe_in_list({"editor"}));
  launch("com.example.write", "écrire");
  EXPECT_TRUE(frontmost_exe_in_list({"ÉCRIRE"}));  // lower-cased beyond ASCII
  EXPECT_FALSE(frontmost_exe_in_list({"ecrire"}));
  ASSERT_TRUE(activate_app_by_pid(editor));
  EXPECT_EQ(frontmost_app_snapshot().pid, editor);
  EXPECT_EQ(front_pid(), editor);
  // A background launch is no activation.
  launch("com.example.bg", "Bg", false);
  EXPECT_EQ(frontmost_app_snapshot().pid, editor);
  EXPECT_FALSE(activate_app_by_pid(0));
  EXPECT_FALSE(activate_app_by_pid(host::apps_own_pid()));
  EXPECT_FALSE(activate_app_by_pid(123456));
}

TEST_F(Workspace, ChromiumTreeIsSwitchedOnOncePerProcess) {
  frontmost_app_observer_register();
  int32_t chrome = launch("com.google.Chrome", "Google Chrome");
  ASSERT_TRUE(await_log("web accessibility flags set: manual_err=0 enhanced_err=0 attempts=1"));
  EXPECT_EQ(log_.count("mac/ax", "activated chromium app pid=" + std::to_string(chrome) +
                                     " \u2014 enabling its accessibility tree"),
            1);
  EXPECT_TRUE(host::apps_by_pid(chrome)->enhanced_ui);
  launch("com.example.editor", "Editor");
  activate_app_by_pid(chrome);
  EXPECT_EQ(ax_enabled_pids(), std::set<int32_t>{chrome});
  EXPECT_EQ(log_.count("mac/ax", "activated chromium app pid=" + std::to_string(chrome) +
                                     " \u2014 enabling its accessibility tree"),
            1);
  // A relaunch has a new process id and is handled again.
  int32_t again = launch("com.google.Chrome", "Google Chrome");
  EXPECT_TRUE(ax_enabled_pids().count(again));
}

TEST_F(Workspace, ElectronIsRecognisedByItsFrameworkFolder) {
  quillon::testing::TempDir dir;
  auto bundle = dir.path() / "Chat.app";
  std::filesystem::create_directories(bundle / std::string(kElectronMarker));
  frontmost_app_observer_register();
  int32_t plain = launch("com.example.plain", "Plain", true, (dir.path() / "Plain.app").string());
  int32_t chat = launch("com.example.chat", "Chat", true, bundle.string());
  ASSERT_TRUE(await_log("activated electron app pid=" + std::to_string(chat)));
  EXPECT_EQ(ax_enabled_pids(), std::set<int32_t>{chat});
  EXPECT_FALSE(ax_enabled_pids().count(plain));
}

TEST_F(Workspace, BusyAppIsTriedEightTimes) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  int32_t slow = launch("com.google.Chrome", "Google Chrome", true, {}, 1000);
  auto fut = std::async(std::launch::async, [slow] { ax_enable_for_chromium(slow); });
  while (fut.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    if (clock->await_waiters(1, std::chrono::milliseconds(20))) clock->advance(kAxEnableRetryDelay);
  }
  core::set_clock(nullptr);
  EXPECT_NE(log_.text().find("[mac/ax] web accessibility flags set: manual_err=-25204 enhanced_err=-25204 attempts=8 ms="),
            std::string::npos)
      << log_.text();
}

TEST_F(Workspace, FocusHandBackGoesThroughTheMainThread) {
  std::vector<std::function<void()>> posted;
  main_thread_set_poster([&](std::function<void()> w) {
    posted.push_back(std::move(w));
    return true;
  });
  int32_t editor = launch("com.example.editor", "Editor");
  launch("com.example.other", "Other");
  DesktopParts parts;
  bool active = false;
  parts.own_app_is_active = [&] { return active; };
  desktop_connect(parts);
  focus_hand_back_if_active(editor);
  EXPECT_TRUE(posted.empty());
  active = true;
  focus_hand_back_if_active(editor);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_NE(host::apps_frontmost()->pid, editor);
  posted[0]();
  EXPECT_EQ(host::apps_frontmost()->pid, editor);
  EXPECT_EQ(log_.count("mac/ax", "focus handed back to pid " + std::to_string(editor) + " after a window creation (ok=true)"),
            1);
}

TEST(WorkspaceBundles, BundlePathAndRunningInstance) {
  struct Case { const char* in; std::optional<std::string> out; };
  for (auto c : {Case{"/Applications/Foo.app/Contents/MacOS/Foo", "/Applications/Foo.app"},
                 Case{" /Applications/Foo.app/ ", "/Applications/Foo.app"},
                 Case{"/Applications/Foo.app", "/Applications/Foo.app"},
                 Case{"/usr/bin/ssh", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(app_bundle_path(c.in), c.out) << c.in;
  }
  host::apps_reset();
  host::AppLaunch l;
  l.bundle_id = "com.example.foo";
  l.name = "Foo";
  auto pid = host::apps_launch(l);
  ASSERT_TRUE(pid.ok());
  EXPECT_EQ(running_pid_for_bundle("/Applications/Foo.app"), *pid);
  EXPECT_EQ(running_pid_for_bundle("/Applications/Bar.app"), std::nullopt);
  host::apps_reset();
}

}  // namespace

// The device, Remember, keyboard layout and dictation commands over the
// shell's real transport: each answer or error text, the keep-alive's
// running flag, the anchor in the settings, the Remember files and opening
// a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/logger.h"
#include "commands/dispatcher.h"
#include "dictation/dictation_keepalive.h"
#include "platform/host/computer_name.h"
#include "platform/host/open_tool.h"
#include "settings/runtime/settings_reactions.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"
#include "support/console_capture.h"
#include "support/forwarding_env.h"
#include "support/http_client.h"
#include "support/running_app.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using testing::HttpResult;

class PlatformCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    unsetenv("DISPLAY");  // the open tool only records
    fs::create_directories(data());
    settings::settings_store_reset_for_testing();
    settings::settings_reactions_set({});
    platform::host::reset_open_tool();
    platform::host::set_computer_name("Studio Mac");
    dictation::stop_dragon_keepalive();
    dictation::dictation_keepalive_wait_threads();
    app::session_log_reset_for_testing();
    app::session_log_init();
  }
  void TearDown() override {
    dictation::stop_dragon_keepalive();
    dictation::dictation_keepalive_wait_threads();
    app::session_log_reset_for_testing();
    platform::host::reset_open_tool();
    platform::host::reset_computer_name();
    settings::settings_store_reset_for_testing();
    data_root_.reset();
  }

  fs::path data() const { return root_.path() / "quillex"; }
  HttpResult call(const std::string& name, const std::string& body = "{}") {
    return testing::http_request(app_.port(), "POST", "/ipc/" + name, body,
                                 {{"X-Quillon-Key", app_.secret()}, {"Content-Type", "application/json"}});
  }
  // Whether the session log holds "[target] message" as a line's end.
  bool logged(const std::string& target, const std::string& message) {
    std::string text = testing::read_file(*app::session_log_path());
    return text.find("[" + target + "] " + message + "\n") != std::string::npos;
  }
  void commit(const std::function<void(settings::Settings&)>& change) {
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok()) << s.error();
    change(*s);
    ASSERT_TRUE(settings::settings_commit(*s).ok());
  }

  testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  testing::RunningApp app_{commands::shell_invoke_handler};
};

TEST_F(PlatformCommands, EachCommandAnswersItsValueOrItsError) {
  struct Case {
    const char* name;
    const char* body;
    int status;
    const char* answer;
  } cases[] = {
      {"get_device_name", "{}", 200, R"("Studio Mac")"},
      {"remember_get_screenshot", "{}", 200, "null"},
      {"remember_has_screenshot", "{}", 200, "false"},
      {"remember_clear", "{}", 200, "null"},
      {"get_installed_keyboard_layouts", "{}", 400, R"("Keyboard layout control not available on this platform")"},
      {"get_current_keyboard_layout", "{}", 400, R"("Keyboard layout control not available on this platform")"},
      {"open_data_folder", "{}", 400,
       R"("invalid args `path` for command `open_data_folder`: command open_data_folder missing required key path")"},
      {"open_dictation_scratchpad", "{}", 400, R"("Dictation scratchpad is only available on Windows")"},
      {"close_dictation_scratchpad", "{}", 200, "null"},
      {"get_dictation_scratchpad_text", "{}", 200, "null"},
      {"set_dictation_scratchpad_text", R"({"text":"hello"})", 200, "null"},
      {"set_dictation_scratchpad_text", R"({"text":1})", 400,
       R"("invalid args `text` for command `set_dictation_scratchpad_text`: invalid type: integer `1`, expected a string")"},
      {"is_dictation_scratchpad_open", "{}", 200, "false"},
      {"set_dictation_scratchpad_always_on_top", R"({"enabled":true})", 200, "null"},
      {"is_dictation_scratchpad_always_on_top", "{}", 200, "false"},
      {"open_dictator_proxy", "{}", 400, R"("Dictator Proxy is only available on Windows")"},
      {"close_dictator_proxy", "{}", 200, "null"},
      {"is_dictator_proxy_open", "{}", 200, "false"},
      {"is_dictator_proxy_active", "{}", 200, "false"},
      {"dictator_proxy_recapture_target", "{}", 400, R"("Dictator Proxy is only available on Windows")"},
      {"dictator_proxy_get_target_info", "{}", 200, "null"},
      {"dictator_proxy_clear_text", "{}", 200, "null"},
      {"is_dragon_keepalive_active", "{}", 200, "false"},
      {"stop_dragon_keepalive", "{}", 200, "null"},
      {"dictation_anchor_list_windows", "{}", 200, "[]"},
      {"dictation_anchor_set", R"({"hwndId":42})", 400, R"("Dictation anchor is Windows-only")"},
      {"dictation_anchor_set", R"({"hwndId":"42"})", 400,
       R"("invalid args `hwndId` for command `dictation_anchor_set`: invalid type: string \"42\", expected i64")"},
      {"dictation_anchor_status", "{}", 200,
       R"({"configured":false,"exe":null,"class":null,"title":null,"resolved":false,"hwndId":null})"},
  };
  for (const auto& c : cases) {
    auto r = call(c.name, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << " " << c.body;
    EXPECT_EQ(r.body, c.answer) << c.name << " " << c.body;
  }
  // None of them wrote the settings.
  EXPECT_FALSE(fs::exists(data() / "settings.json"));
}

// An environment whose host name the test chooses.
class HostNameEnv final : public testing::ForwardingEnv {
 public:
  explicit HostNameEnv(std::optional<std::string> name) : name_(std::move(name)) {}
  std::optional<std::string> host_name() override { return name_; }

 private:
  std::optional<std::string> name_;
};

TEST_F(PlatformCommands, DeviceNameFallsBackToTheHostNameThenLocalHost) {
  struct Case {
    const char* computer;
    std::optional<std::string> host;
    const char* answer;
  } cases[] = {
      {"Studio Mac", "box", R"("Studio Mac")"},
      {"", "box", R"("box")"},
      {"", "bad\xff", R"("LocalHost")"},
      {"", "", R"("LocalHost")"},
      {"", std::nullopt, R"("LocalHost")"},
  };
  for (const auto& c : cases) {
    core::ScopedEnv env(std::make_shared<HostNameEnv>(c.host));
    platform::host::set_computer_name(c.computer);
    auto r = call("get_device_name");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.answer) << c.computer << " / " << c.host.value_or("(none)");
  }
}

TEST_F(PlatformCommands, TheKeepAliveRunsUntilStoppedAndStartsAgain) {
  EXPECT_EQ(call("start_dragon_keepalive").body, "null");
  EXPECT_EQ(call("is_dragon_keepalive_active").body, "true");
  auto again = call("start_dragon_keepalive");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.body, R"("Dictation Keepalive is already running")");
  EXPECT_EQ(call("stop_dragon_keepalive").body, "null");
  dictation::dictation_keepalive_wait_threads();
  EXPECT_EQ(call("is_dragon_keepalive_active").body, "false");
  EXPECT_EQ(call("start_dragon_keepalive").body, "null");
  EXPECT_EQ(call("is_dragon_keepalive_active").body, "true");
  EXPECT_TRUE(logged("dictation", "[DictationKeepalive] Started anchor_configured=false"));
  EXPECT_TRUE(logged("dictation", "[DictationKeepalive] Stopped"));
}

TEST_F(PlatformCommands, AStoredShortcutThatDoesNotReadKeepsTheKeepAliveDown) {
  struct Case {
    const char* shortcut;
    const char* error;
  } cases[] = {
      {"Ctrl+Nope", R"("Invalid dictation toggle shortcut: unknown key \"Nope\"")"},
      {"Ctrl+Shift", R"("Invalid dictation toggle shortcut: no key in \"Ctrl+Shift\"")"},
      {"  ", R"("Invalid dictation toggle shortcut: the shortcut is empty")"},
  };
  for (const auto& c : cases) {
    commit([&](settings::Settings& s) { s.dragonToggleShortcut = c.shortcut; });
    auto r = call("start_dragon_keepalive");
    EXPECT_EQ(r.status, 400) << c.shortcut;
    EXPECT_EQ(r.body, c.error) << c.shortcut;
    EXPECT_EQ(call("is_dragon_keepalive_active").body, "false") << c.shortcut;
  }
  commit([](settings::Settings& s) { s.dragonToggleShortcut = "Ctrl+Alt+F9"; });
  EXPECT_EQ(call("start_dragon_keepalive").body, "null");
}

TEST_F(PlatformCommands, ClearingTheAnchorCommitsAndAnnouncesTheNewStatus) {
  commit([](settings::Settings& s) {
    s.dictationAnchorExe = "dragon.exe";
    s.dictationAnchorClass = "DgnBar";
  });
  EXPECT_EQ(call("dictation_anchor_status").body,
            R"({"configured":true,"exe":"dragon.exe","class":"DgnBar","title":null,"resolved":false,"hwndId":null})");
  EXPECT_EQ(call("start_dragon_keepalive").body, "null");
  EXPECT_TRUE(logged("dictation", "[DictationKeepalive] Started anchor_configured=true"));

  auto before = shell::event_log_after(0);
  uint64_t seq = before.empty() ? 0 : before.back().seq;
  EXPECT_EQ(call("dictation_anchor_clear").body, "null");
  const std::string cleared =
      R"({"configured":false,"exe":null,"class":null,"title":null,"resolved":false,"hwndId":null})";
  EXPECT_EQ(call("dictation_anchor_status").body, cleared);
  auto stored = nlohmann::json::parse(testing::read_file(data() / "settings.json"));
  EXPECT_EQ(stored["dictationAnchorExe"], "");
  EXPECT_EQ(stored["dictationAnchorClass"], "");
  EXPECT_TRUE(logged("dictation", "[DictationKeepalive] anchor cleared"));

  auto events = shell::event_log_after(seq);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "dictation-anchor-changed");
  EXPECT_EQ(events[0].target, "*");
  EXPECT_EQ(events[0].payload_text, cleared);
}

TEST_F(PlatformCommands, RememberReadsAndClearsTheScreenshot) {
  testing::ConsoleCapture console;
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  testing::write_file(data() / "remember_screenshot.png", png);
  testing::write_file(data() / "remember_screenshot_meta.json", R"({"x":1})");

  EXPECT_EQ(call("remember_has_screenshot").body, "true");
  EXPECT_EQ(call("remember_get_screenshot").body, R"("data:image/png;base64,iVBORw0KGgo=")");
  auto lines = console.out_lines();
  ASSERT_EQ(lines.size(), 3u) << console.out();
  EXPECT_TRUE(lines[0].starts_with("[Remember] get_screenshot_base64: file size = 8 bytes, modified = ")) << lines[0];
  EXPECT_EQ(lines[1], "[Remember] get_screenshot_base64: read 8 bytes");
  EXPECT_EQ(lines[2], "[Remember] get_screenshot_base64: base64 length = 12");

  EXPECT_EQ(call("remember_clear").body, "null");
  EXPECT_FALSE(fs::exists(data() / "remember_screenshot.png"));
  EXPECT_FALSE(fs::exists(data() / "remember_screenshot_meta.json"));
  EXPECT_EQ(call("remember_has_screenshot").body, "false");
  console.clear();
  EXPECT_EQ(call("remember_get_screenshot").body, "null");
  EXPECT_EQ(console.out(), "[Remember] get_screenshot_base64: file does not exist at " +
                               (data() / "remember_screenshot.png").string() + "\n");
}

TEST_F(PlatformCommands, AnUnreadableScreenshotIsAnErrorAndStaysWhereItIs) {
  fs::create_directories(data() / "remember_screenshot.png");
  auto r = call("remember_get_screenshot");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, R"("Failed to read screenshot: Is a directory")");
  EXPECT_TRUE(fs::is_directory(data() / "remember_screenshot.png"));
}

TEST_F(PlatformCommands, OpenDataFolderOpensOnlyAbsolutePathsAndReportsAToolThatFails) {
  const std::string folder = data().string();
  EXPECT_EQ(call("open_data_folder", nlohmann::json{{"path", folder}}.dump()).body, "null");
  struct Case {
    const char* path;
    const char* answer;
  } refused[] = {
      {"-a", R"("Not an absolute folder path: -a")"},
      {"docs/notes", R"("Not an absolute folder path: docs/notes")"},
      {"", R"("Not an absolute folder path: ")"},
  };
  for (const auto& c : refused) {
    auto r = call("open_data_folder", nlohmann::json{{"path", c.path}}.dump());
    EXPECT_EQ(r.status, 400) << c.path;
    EXPECT_EQ(r.body, c.answer) << c.path;
  }
  platform::host::set_open_tool_failure("No such file or directory");
  auto failed = call("open_data_folder", nlohmann::json{{"path", folder}}.dump());
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.body, R"("Failed to open the folder: No such file or directory")");

  auto opened = platform::host::opened_records();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].tool, "open");
  EXPECT_EQ(opened[0].argv, std::vector<std::string>{folder});
}

}  // namespace
}  // namespace quillon

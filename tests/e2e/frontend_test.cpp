// The shell's windows, tray and pages as a test driving the whole program sees
// them through the host control and the loopback server. The pages in a real
// browser are tests/e2e/frontend.mjs.
#include <gtest/gtest.h>

#include <thread>

#include "support/http_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon;
using namespace quillon::testing;
using namespace std::chrono_literals;

namespace {

uint16_t shell_port(const std::string& main_url) {
  // http://127.0.0.1:<port>/index.html?label=main#key=...
  auto start = main_url.find(":", 7) + 1;
  return static_cast<uint16_t>(std::stoi(main_url.substr(start, main_url.find('/', start) - start)));
}

nlohmann::json window(const nlohmann::json& state, const std::string& label) {
  for (const auto& w : state["windows"])
    if (w["label"] == label) return w;
  return nullptr;
}

nlohmann::json tray_item(const nlohmann::json& state, const std::string& id) {
  for (const auto& i : state["tray"]["items"])
    if (i["id"] == id) return i;
  return nullptr;
}

}  // namespace

TEST(FrontendShell, StartsWithTheTrayThePopupAndThePreCreatedWindowsHidden) {
  TempDir root;
  Program p(root.path(), {{"DISPLAY", ""}});
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  nlohmann::json s;
  // Pre-creation runs on its own thread after start-up.
  for (int i = 0; i < 200; ++i) {
    s = p.state();
    if (!window(s, "modifier-overlay").is_null()) break;
    std::this_thread::sleep_for(25ms);
  }
  EXPECT_EQ(s["tray"]["tooltip"], "Zorva Quillon");
  std::vector<std::string> texts;
  for (const auto& i : s["tray"]["items"]) {
    texts.push_back(i["text"]);
    EXPECT_EQ(i["enabled"], true);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Show Window", "Disable Expansion", "Permissions\xE2\x80\xA6", "Quit"}));
  EXPECT_EQ(tray_item(s, "disable_expansion")["checked"], false);
  for (const char* label : {"popup", "main", "radial-menu", "genius-builder", "context-menu",
                            "workspace-snap-overlay", "modifier-overlay"}) {
    auto w = window(s, label);
    ASSERT_FALSE(w.is_null()) << label << "\n" << s.dump();
    EXPECT_EQ(w["visible"], false) << label;
  }
  std::string base = p.main_window_url().substr(0, p.main_window_url().find("/index.html"));
  EXPECT_EQ(window(s, "main")["url"], base + "/index.html?label=main");
  EXPECT_NE(p.stdout_text().find("[Windows] Successfully created window: radial-menu"), std::string::npos);
  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST(FrontendShell, TrayItemsDriveTheMainWindowTheExpansionSwitchAndQuit) {
  TempDir root;
  Program p(root.path(), {{"DISPLAY", ""}});
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  auto r = p.control("/tray", {{"item", "Disable Expansion"}});
  EXPECT_EQ(tray_item(p.state(), "disable_expansion")["checked"], true) << r.dump();
  p.control("/tray", {{"item", "Disable Expansion"}});
  EXPECT_EQ(tray_item(p.state(), "disable_expansion")["checked"], false);
  EXPECT_EQ(p.control_status("/tray", {{"item", "Nothing"}}), 404);
  EXPECT_EQ(p.control_status("/tray", {{"item", 3}}), 400);

  p.control("/tray", {{"item", "Show Window"}});
  auto main = window(p.state(), "main");
  EXPECT_EQ(main["visible"], true);
  EXPECT_EQ(main["focused"], true);

  // An unknown label is refused with its text and creates nothing.
  auto bad = p.control("/windows/ensure-ready", {{"label", "no-such-window"}});
  EXPECT_EQ(bad["error"], "Unknown lazy window label: no-such-window");
  EXPECT_TRUE(window(p.state(), "no-such-window").is_null());

  // The program may end before the answer is written; the exit code tells.
  int quit = p.control_status("/tray", {{"item", "Quit"}});
  EXPECT_TRUE(quit == 200 || quit == 0) << quit;
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST(FrontendShell, PagesAreServedFromTheEmbeddedTableWithoutTheSecret) {
  TempDir root;
  Program p(root.path(), {{"DISPLAY", ""}});
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  uint16_t port = shell_port(p.main_window_url());
  auto page = http_get(port, "/index.html?label=main");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("<div id=\"root\">"), std::string::npos);
  // Its module script is served as JavaScript.
  auto at = page.body.find("src=\"/assets/");
  ASSERT_NE(at, std::string::npos);
  std::string script = page.body.substr(at + 5, page.body.find('"', at + 5) - (at + 5));
  auto js = http_get(port, script);
  EXPECT_EQ(js.status, 200) << script;
  EXPECT_EQ(js.headers["content-type"], "text/javascript; charset=utf-8");
  for (const char* missing : {"/nope.html", "/INDEX.html", "/assets/nope.js"})
    EXPECT_EQ(http_get(port, missing).status, 404) << missing;
  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}

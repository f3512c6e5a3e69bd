// The main road from the outside: the program starts with its taps, a
// simulated application gets the focus, and text typed on the host's keyboard
// passes the taps, the dispatch worker and the router into the focused field.
#include <gtest/gtest.h>

#include <thread>

#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
using namespace std::chrono_literals;

namespace {

bool wait_for_log(Program& p, const std::string& needle) {
  for (int i = 0; i < 500; ++i) {
    if (p.session_log_text().find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(MainRoad, TypedTextReachesTheFocusedFieldThroughTheTaps) {
  TempDir root;
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  ASSERT_TRUE(wait_for_log(p, "taps installed (active: keys/flags/buttons, listen-only: move/drag/wheel)"))
      << p.session_log_text();

  auto app = p.control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}});
  ASSERT_TRUE(app.contains("pid")) << app.dump();
  EXPECT_EQ(p.control_status("/keys", {{"text", "hello world"}}), 200);
  auto focused = p.state()["focused"];
  EXPECT_EQ(focused["bundleId"], "com.example.editor");
  EXPECT_EQ(focused["text"], "hello world");
  EXPECT_EQ(focused["selection"], nlohmann::json::array({11, 11}));

  EXPECT_EQ(p.control_status("/keys", {{"keys", {{{"key", "Backspace"}}, {{"key", "a"}, {"modifiers", {"cmd"}}}}}}), 200);
  focused = p.state()["focused"];
  EXPECT_EQ(focused["text"], "hello worl");
  EXPECT_EQ(focused["selection"], nlohmann::json::array({0, 10}));
  EXPECT_EQ(p.control_status("/keys", {{"keys", {{{"key", "NoSuchKey"}}}}}), 400);

  // The keyboard layout was loaded on the main thread at start.
  EXPECT_NE(p.session_log_text().find("keyboard layout loaded: uchr=true kbd_type=40 iso=false"), std::string::npos);
  p.control("/exit", {{"code", 0}});
  EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace

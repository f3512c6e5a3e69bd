// The command interface in the running program: a page's calls over the
// shell's transport reach the dispatcher and the session log.
#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;

TEST(CommandsEndToEnd, APageLogsThroughCommandsAndReadsTheAppInfo) {
  TempDir root;
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());
  ASSERT_NE(e.port, 0);

  EXPECT_EQ(call(e, "logs_set_verbose", R"({"enabled":true})").body, "null");
  auto w = call(e, "session_log_write", R"({"level":"debug","msg":"hello from the page","windowLabel":"main"})");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.body, "null");
  call(e, "session_log_write", R"({"level":"error","msg":"page error","windowLabel":"main"})");

  auto info = call(e, "get_app_info", "{}");
  ASSERT_EQ(info.status, 200);
  EXPECT_EQ(nlohmann::json::parse(info.body)["version"], "1.0.4");

  auto unknown = call(e, "no_such_command", "{}");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.body, "\"Command no_such_command not found\"");
  // Without the secret nothing runs.
  auto refused = http_request(e.port, "POST", "/ipc/session_log_write", R"({"level":"info","msg":"intruder"})",
                              {{"Content-Type", "application/json"}});
  EXPECT_EQ(refused.status, 403);

  // The host control lists what was sent to pages (nothing yet).
  auto events = http_get(p.control_port(), "/events?after=0");
  EXPECT_EQ(events.status, 200);
  EXPECT_TRUE(nlohmann::json::parse(events.body).is_array());

  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
  std::string log = p.session_log_text();
  EXPECT_NE(log.find("INFO  [pid=" + std::to_string(p.pid()) + "] [session] log verbosity set to DEBUG"), std::string::npos)
      << log;
  EXPECT_NE(log.find("DEBUG [pid=" + std::to_string(p.pid()) + "] [fe/main] hello from the page"), std::string::npos)
      << log;
  EXPECT_NE(log.find("ERROR [pid=" + std::to_string(p.pid()) + "] [fe/main] page error"), std::string::npos) << log;
  EXPECT_EQ(log.find("intruder"), std::string::npos);
}

// Start-up and shutdown records: the session digest the program leaves
// behind, read back the way the front end reads it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "support/http_client.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "signed_in.h"

using namespace quillon::testing;
using ::testing::HasSubstr;

TEST(Startup, CleanExitLeavesACleanDigestBesideTheLog) {
  TempDir root;
  std::filesystem::path log_path;
  {
    Program p(root.path());
    ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
    ASSERT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
    ASSERT_EQ(p.wait_exit(), 0);
  }
  auto logs = root.path() / "quillex" / "logs";
  for (auto& e : std::filesystem::directory_iterator(logs))
    if (e.path().extension() == ".log") log_path = e.path();
  ASSERT_FALSE(log_path.empty());

  std::string last = read_file(logs / "last-session-digest.md");
  EXPECT_THAT(last, HasSubstr("- **Log:** `" + log_path.string() + "`\n"));
  EXPECT_THAT(last, HasSubstr("- **Outcome:** ✅ clean shutdown\n"));
  EXPECT_THAT(last, HasSubstr("## Environment\n\n```\n"));  // the session's own header lines
  auto own = logs / (log_path.stem().string() + ".digest.md");
  EXPECT_EQ(read_file(own), last);
  struct stat st{};
  ASSERT_EQ(::stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A real start wires every registry, and an exit right after start-up ends
// every thread: the sleeping start-up workers wake instead of being waited
// for.
TEST(Startup, ARealStartLogsNoWiringErrorAndAnEarlyExitLeavesNoThreadBusy) {
  TempDir root;
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  ASSERT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  ASSERT_EQ(p.wait_exit(), 0);
  std::string log = p.session_log_text();
  EXPECT_THAT(log, HasSubstr("SESSION_END_GRACEFUL"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("[wiring]"))) << log;
  EXPECT_THAT(log, ::testing::Not(HasSubstr("threads still busy at exit"))) << log;
}

// The program finds the local backend through backend.json and answers the
// start-up commands of the main window against it.
TEST(Startup, CommandsReachTheLocalBackendThroughBackendJson) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::string("anon-e2e")});
  ASSERT_TRUE(backend.ok()) << backend.error();
  std::filesystem::create_directories(backend_dir / "storage" / "updates");
  write_file(backend_dir / "storage" / "updates" / "latest-macos.json",
             R"({"version": "1.0.5", "platforms": {"darwin-x86_64": {"url": "x"}}})");
  std::filesystem::create_directories(root / "quillex");
  write_file(root / "quillex" / "backend.json",
             nlohmann::json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());

  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());

  auto update = call(e, "check_update_with_proxy", "{}");
  EXPECT_EQ(update.status, 200) << update.body;
  EXPECT_EQ(update.body, "\"1.0.5\"");

  auto digest = call(e, "logs_read_last_digest", "{}");
  EXPECT_EQ(digest.status, 200);
  EXPECT_THAT(digest.body, HasSubstr("No session digest yet."));

  auto set = call(e, "set_proxy_config", R"({"config": {"enabled": false, "url": "http://127.0.0.1:9", "password": "pw"}})");
  EXPECT_EQ(set.body, "null");
  auto get = call(e, "get_proxy_config", "{}");
  EXPECT_EQ(get.status, 200);
  EXPECT_THAT(get.body, HasSubstr(R"("passwordStored":true)"));
  EXPECT_THAT(get.body, ::testing::Not(HasSubstr("\"pw\"")));
  EXPECT_THAT(read_file(root / "quillex" / "proxy.json"), ::testing::Not(HasSubstr("pw")));
  auto bad = call(e, "set_proxy_config", R"({"config": {"enabled": "yes"}})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_THAT(bad.body, HasSubstr("invalid args `config` for command `set_proxy_config`"));

  auto bridge = call(e, "local_bridge_status", "{}");
  EXPECT_EQ(bridge.status, 400);
  EXPECT_EQ(bridge.body, "\"Not authenticated\"");
}

// The start-up steps that depend on the account: a signed-out start leaves
// the userfiles folder alone; a signed-in start tries to unhide it and says
// why that cannot be done here. Both start the keyboard listener on its own
// thread before `ready`.
TEST(Startup, SignedInStartRunsTheAccountStepsAndTheListenerStartsEitherWay) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("ida@example.com", "pw-ida").ok());
  std::filesystem::create_directories(root / "quillex");
  write_file(root / "quillex" / "backend.json",
             nlohmann::json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());
  const std::string unhide = "[Startup] Failed to unhide userfiles folder: Setting hidden attribute is only supported on Windows\n";
  {
    Program p(root.path());
    ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
    EXPECT_THAT(p.stdout_text(), HasSubstr("[KeyboardHook] Starting global keyboard listener...\n"));
    EXPECT_THAT(p.stdout_text(), HasSubstr("[KeyboardHook] dispatch context installed; sidecar is sole input source\n"));
    EXPECT_THAT(p.stderr_text(), ::testing::Not(HasSubstr("userfiles")));
    auto ok = call(endpoint_of(p.main_window_url()), "auth_login", R"({"email":"ida@example.com","password":"pw-ida"})");
    ASSERT_EQ(ok.status, 200) << ok.body;
    ASSERT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
    ASSERT_EQ(p.wait_exit(), 0);
  }
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  // The account steps follow the load of auth.dat, which runs beside start-up.
  EXPECT_TRUE(eventually([&] { return p.stderr_text().find(unhide) != std::string::npos; }, std::chrono::seconds(20)))
      << p.stderr_text();
  EXPECT_THAT(p.stdout_text(), HasSubstr("[KeyboardHook] dispatch context installed; sidecar is sole input source\n"));
  ASSERT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}

// The browser-tab server over real sockets: routes, refusals, the pull's
// time-out, the body cap and restarts.
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture.h"
#include "support/console_capture.h"
#include "support/http_client.h"
#include "support/raw_http.h"
#include "workspace/tab_server.h"
#include "workspace/tab_server_key.h"

namespace quillon::workspace {
namespace {

using nlohmann::json;
using quillon::testing::http_request;
using quillon::testing::HttpResult;

const std::string kKey(64, 'a');
const std::string kOrigin = "chrome-extension://abcdefghijklmnop";

class TabServerTest : public testing::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_TRUE(server_.start(0).ok());
    port_ = server_.port();
  }
  void TearDown() override {
    server_.stop();
    WorkspaceTest::TearDown();
  }
  HttpResult call(const std::string& method, const std::string& target, const std::string& body = "",
                  std::map<std::string, std::string> headers = {{"X-Quillon-Tabs-Key", kKey}}) {
    headers.emplace("Content-Type", "application/json");
    return http_request(port_, method, target, body, headers);
  }
  TabServer server_{kKey};
  uint16_t port_ = 0;
};

TEST_F(TabServerTest, RoutesAndTheirAnswers) {
  struct Case {
    const char* method;
    const char* target;
    std::string body;
    int status;
    std::string answer;  // a part of the body
  } cases[] = {
      {"GET", "/ping", "", 200, R"({"ok":true})"},
      {"GET", "/ping?x=1", "", 404, R"({"error":"Not found"})"},
      {"POST", "/tabs", R"({"browser":"chrome","windows":[{"id":1,"left":0,"top":0,"width":9,"height":9,"tabs":[{"title":"t"}]}]})", 200,
       R"({"ok":true})"},
      {"POST", "/tabs", R"({"browser":"chrome","windows":[{"id":1,"left":0,"top":0,"width":9,"height":9}]})", 400,
       R"({"error":"Invalid JSON: missing field `tabs`)"},
      {"POST", "/tabs", R"({"browser":"chrome","windows":[{"id":1.5,"left":0,"top":0,"width":9,"height":9,"tabs":[]}]})", 400,
       "Invalid JSON: "},
      {"POST", "/dictation-context", R"({"request_id":null,"context":{"available":true,"text_before_caret":"héllo"}})", 200,
       R"({"ok":true})"},
      {"POST", "/dictation-context", R"({"browser":"a","browser":"b"})", 400, "duplicate field `browser`"},
      {"GET", "/nothing", "", 404, R"({"error":"Not found"})"},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.target, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
    EXPECT_NE(r.body.find(c.answer), std::string::npos) << c.method << " " << c.target << ": " << r.body;
    EXPECT_EQ(r.headers["content-type"], "application/json") << c.target;
    EXPECT_EQ(r.headers["access-control-allow-methods"], "GET, POST, OPTIONS") << c.target;
  }
  ASSERT_TRUE(server_.last_context());
  EXPECT_TRUE(server_.last_context()->context.available);
}

TEST_F(TabServerTest, WhoMayTalkToIt) {
  // Preflight: no key needed; the extension's own origin comes back.
  auto pre = call("OPTIONS", "/tabs", "", {{"Origin", kOrigin}});
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.headers["access-control-allow-origin"], kOrigin);
  EXPECT_EQ(pre.headers["access-control-allow-headers"], "Content-Type, X-Quillon-Tabs-Key");
  // A web page's origin: 403 without CORS headers, preflight included.
  for (const char* method : {"OPTIONS", "GET"}) {
    auto web = call(method, "/ping", "", {{"Origin", "https://evil.example"}, {"X-Quillon-Tabs-Key", kKey}});
    EXPECT_EQ(web.status, 403) << method;
    EXPECT_FALSE(web.headers.contains("access-control-allow-origin")) << method;
  }
  // Key missing or wrong: 403 Forbidden.
  for (std::map<std::string, std::string> h : {std::map<std::string, std::string>{},
                                                {{"X-Quillon-Tabs-Key", std::string(64, 'b')}},
                                                {{"X-Quillon-Tabs-Key", kKey + "0"}}}) {
    auto r = call("GET", "/ping", "", h);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, R"({"error":"Forbidden"})");
  }
  auto ok = call("GET", "/ping", "", {{"Origin", kOrigin}, {"X-Quillon-Tabs-Key", kKey}});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.headers["access-control-allow-origin"], kOrigin);
  // A Host other than the loopback names.
  auto host = call("GET", "/ping", "", {{"Host", "example.com:" + std::to_string(port_)}, {"X-Quillon-Tabs-Key", kKey}});
  EXPECT_EQ(host.status, 403);
  // A repeated key header.
  quillon::testing::RawConnection raw(port_);
  ASSERT_TRUE(raw.send(quillon::testing::request_head(
      "GET", "/ping", port_, {"X-Quillon-Tabs-Key: " + kKey, "X-Quillon-Tabs-Key: " + kKey})));
  EXPECT_EQ(raw.read_status(), 400);
}

TEST_F(TabServerTest, TabsReplaceOneBrowsersWindows) {
  auto push = [&](const std::string& browser, std::vector<int64_t> ids) {
    json windows = json::array();
    for (auto id : ids)
      windows.push_back({{"id", id}, {"left", 0}, {"top", 0}, {"width", 1}, {"height", 1},
                         {"tabs", json::array({{{"title", "t"}, {"url", "u"}, {"active", true}}})}});
    return call("POST", "/tabs", json{{"browser", browser}, {"windows", windows}}.dump()).status;
  };
  ASSERT_EQ(push("chrome", {1, 2}), 200);
  ASSERT_EQ(push("firefox", {3}), 200);
  ASSERT_EQ(push("chrome", {4}), 200);
  auto w = server_.windows();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].id, 3);
  EXPECT_EQ(w[0].browser, "firefox");
  EXPECT_EQ(w[1].id, 4);
  EXPECT_EQ(w[1].browser, "chrome");
  ASSERT_EQ(push("chrome", {}), 200);
  EXPECT_EQ(server_.windows().size(), 1u);
}

TEST_F(TabServerTest, PullWaitsForARequestOrItsTimeOut) {
  EXPECT_EQ(dictation_pull_timeout("/dictation-pull"), 25u);
  EXPECT_EQ(dictation_pull_timeout("/dictation-pull?timeout=600"), 60u);
  EXPECT_EQ(dictation_pull_timeout("/dictation-pull?timeout=abc&timeout=5"), 5u);
  EXPECT_EQ(dictation_pull_timeout("/dictation-pull?x&timeout=-1&timeout=7"), 7u);

  EXPECT_EQ(call("GET", "/dictation-pull?timeout=0").status, 204);
  server_.request_context("r1");
  auto got = call("GET", "/dictation-pull-x?timeout=0");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, R"({"request_id":"r1"})");

  // Waits on the clock: nothing answers until a second has passed.
  auto pending = std::async(std::launch::async, [&] { return call("GET", "/dictation-pull?timeout=abc&timeout=1"); });
  ASSERT_TRUE(clock_->await_waiters(1));
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  clock_->advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(pending.get().status, 204);

  // A request queued while a pull waits answers it.
  auto waiting = std::async(std::launch::async, [&] { return call("GET", "/dictation-pull?timeout=30"); });
  ASSERT_TRUE(clock_->await_waiters(1));
  server_.request_context("r2");
  EXPECT_EQ(waiting.get().body, R"({"request_id":"r2"})");

  // A context push answers the waiter registered for its request.
  std::promise<std::string> answered;
  server_.await_context("r2", [&](const DictationContextPayload& p) { answered.set_value(p.url); });
  EXPECT_EQ(call("POST", "/dictation-context", R"({"request_id":"r2","url":"https://a.example"})").status, 200);
  EXPECT_EQ(answered.get_future().get(), "https://a.example");
}

TEST_F(TabServerTest, BodiesOverOneMebibyteAreRefusedUnread) {
  const std::string big(kTabServerBodyLimit + 1, ' ');
  EXPECT_EQ(call("POST", "/tabs", big).status, 413);
  EXPECT_TRUE(server_.windows().empty());
}

TEST_F(TabServerTest, RestartEmptiesTheListAndFreesTheOldPort) {
  ASSERT_EQ(call("POST", "/tabs", R"({"browser":"b","windows":[{"id":1,"left":0,"top":0,"width":1,"height":1,"tabs":[]}]})").status, 200);
  // A pull of the old session ends with the restart.
  auto waiting = std::async(std::launch::async, [&] { return call("GET", "/dictation-pull?timeout=60"); });
  ASSERT_TRUE(clock_->await_waiters(1));
  const uint16_t old_port = port_;
  ASSERT_TRUE(server_.start(0).ok());
  // Its answer may be cut off with the old connection, but it no longer waits.
  EXPECT_NE(waiting.get().status, 200);
  EXPECT_EQ(clock_->waiters(), 0);
  EXPECT_TRUE(server_.running());
  EXPECT_TRUE(server_.windows().empty());
  EXPECT_NE(server_.port(), old_port);
  EXPECT_EQ(quillon::testing::http_get(old_port, "/ping").status, 0);
  port_ = server_.port();
  EXPECT_EQ(call("GET", "/ping").status, 200);
  // The old port can be bound again.
  TabServer other(kKey);
  EXPECT_TRUE(other.start(old_port).ok());
  // Binding a port in use fails after its attempts and leaves it stopped.
  TabServer third(kKey);
  auto started = std::async(std::launch::async, [&] { return third.start(old_port); });
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(clock_->await_waiters(1));
    clock_->advance(kTabServerBindRetry);
  }
  auto st = started.get();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().rfind("Failed to start tab server on 127.0.0.1:" + std::to_string(old_port) + ": ", 0), 0u);
  EXPECT_FALSE(third.running());
  server_.stop();
  EXPECT_FALSE(server_.running());
}

TEST_F(TabServerTest, TheConsoleTellsEachStartAndStop) {
  quillon::testing::ConsoleCapture console;
  // A restart ends the running server first.
  ASSERT_TRUE(server_.start(0).ok());
  const std::string new_port = std::to_string(server_.port());
  server_.stop();
  // A stop with nothing running still says so.
  server_.stop();
  EXPECT_EQ(console.out(),
            "[TabServer] Server thread exiting\n"
            "[TabServer] Stopped\n"
            "[TabServer] Listening on 127.0.0.1:" + new_port + "\n"
            "[TabServer] Server thread exiting\n"
            "[TabServer] Stopped\n"
            "[TabServer] Stopped\n");
  EXPECT_EQ(console.err(), "");
}

TEST_F(TabServerTest, StartUpStartsItOnlyWhenBothSwitchesAreOn) {
  // A port that was free a moment ago.
  const uint16_t port = port_;
  server_.stop();
  struct Case {
    bool workspace, tabs, starts;
  } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(settings::settings_commit_if([&](settings::Settings& s) {
                  s.workspaceEnabled = c.workspace;
                  s.workspaceBrowserTabsEnabled = c.tabs;
                  s.workspaceBrowserTabsPort = port;
                  return true;
                }).ok());
    quillon::testing::ConsoleCapture console;
    tab_server_startup();
    const bool running = tab_server().running();
    tab_server().stop();
    EXPECT_EQ(running, c.starts) << c.workspace << c.tabs;
    // The announcement comes first; the server's own lines follow it.
    EXPECT_EQ(console.out().rfind("[Startup] Auto-starting Tab Server on port " + std::to_string(port) + "\n", 0) == 0,
              c.starts)
        << c.workspace << c.tabs << ": " << console.out();
    EXPECT_EQ(console.err(), "");
  }
}

TEST_F(TabServerTest, StartUpSaysWhenThePortIsTaken) {
  ASSERT_TRUE(settings::settings_commit_if([&](settings::Settings& s) {
                s.workspaceEnabled = true;
                s.workspaceBrowserTabsEnabled = true;
                s.workspaceBrowserTabsPort = port_;
                return true;
              }).ok());
  quillon::testing::ConsoleCapture console;
  auto started = std::async(std::launch::async, [] { tab_server_startup(); });
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(clock_->await_waiters(1));
    clock_->advance(kTabServerBindRetry);
  }
  started.get();
  EXPECT_FALSE(tab_server().running());
  EXPECT_EQ(console.out(), "[Startup] Auto-starting Tab Server on port " + std::to_string(port_) + "\n");
  EXPECT_EQ(console.err().rfind("[Startup] Failed to auto-start Tab Server: Failed to start tab server on ", 0), 0u)
      << console.err();
}

TEST_F(TabServerTest, TheKeyFileIsMadeOnceAndPrivate) {
  auto a = tab_server_key_load_or_create();
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->size(), 64u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(*tab_server_key_load_or_create(), *a);
  const auto perms = std::filesystem::status(tab_server_key_path()).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

}  // namespace
}  // namespace quillon::workspace

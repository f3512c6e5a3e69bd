// The focus server over real connections: the routes, the caller's mark, the
// refusals, activation by name and the move to another port.
#include "fixture.h"
#include "focus/focus_commands.h"
#include "focus/focus_server.h"
#include "net/loopback_server.h"
#include "support/console_capture.h"
#include "support/raw_http.h"

namespace quillon::focus {
namespace {

using nlohmann::json;
using quillon::testing::RawConnection;
using quillon::testing::request_head;

struct Answer {
  int status = 0;
  std::string head;
  std::string body;
};

Answer send(uint16_t port, const std::string& bytes) {
  RawConnection c(port);
  Answer a;
  if (!c.connected() || !c.send(bytes)) return a;
  a.status = c.read_status();
  auto split = c.response().find("\r\n\r\n");
  a.head = c.response().substr(0, split);
  if (split != std::string::npos) a.body = c.response().substr(split + 4);
  return a;
}

std::string request(uint16_t port, std::string_view method, std::string_view target,
                    std::initializer_list<std::string_view> headers, const std::string& body = "") {
  std::string head = request_head(method, target, port, headers);
  if (method == "POST") {
    head.insert(head.size() - 2, "Content-Length: " + std::to_string(body.size()) + "\r\n");
    return head + body;
  }
  return head;
}

class FocusServer : public testing::FocusTest {
 protected:
  void SetUp() override {
    FocusTest::SetUp();
    ASSERT_TRUE(focus_server_start(0));
    port_ = focus_server_port();
  }
  void TearDown() override {
    focus_server_stop();
    FocusTest::TearDown();
  }
  uint16_t port_ = 0;
};

TEST_F(FocusServer, RoutesMarksAndRefusals) {
  auto quoted = focus_create_profile("He said \"hi\"", {}, {});
  ASSERT_TRUE(quoted);
  constexpr std::string_view kMark = "X-Focus-Local: 1";
  struct Case {
    std::string what;
    std::string bytes;
    int status;
    std::string body;  // exact; a value ending in "*" is a prefix
  } cases[] = {
      {"status", request(port_, "GET", "/status", {}), 200, R"({"active":false,"profileId":null,"profileName":null})"},
      {"a query is another target", request(port_, "GET", "/status?x=1", {}), 404, R"({"error":"Not found"})"},
      {"no active profile", request(port_, "GET", "/blocklist", {}), 200, R"({"domains":[]})"},
      {"unmarked POST", request(port_, "POST", "/activate", {}, "{}"), 403,
       R"({"error":"Local callers must send the X-Focus-Local header"})"},
      {"Origin unmarks", request(port_, "POST", "/activate", {kMark, "Origin: http://127.0.0.1"}, "{}"), 403,
       R"({"error":"Local callers must send the X-Focus-Local header"})"},
      {"OPTIONS", request(port_, "OPTIONS", "/activate", {}), 204, ""},
      {"empty body", request(port_, "POST", "/activate", {kMark}), 400, R"({"error":"Invalid JSON: *)"},
      {"text after the value", request(port_, "POST", "/activate", {kMark}, R"({"profileId":"x"} x)"), 400,
       R"({"error":"Invalid JSON: *)"},
      {"neither key", request(port_, "POST", "/activate", {kMark}, "{}"), 400,
       R"({"error":"profileId or profileName required"})"},
      {"name with a quote", request(port_, "POST", "/activate", {kMark}, R"({"profileName":"he said \"HO\""})"), 404,
       R"({"error":"Profile not found: he said \"HO\""})"},
      {"no handle yet", request(port_, "POST", "/activate", {kMark}, R"({"profileName":"HE SAID \"HI\""})"), 500,
       R"({"error":"App handle not available"})"},
      {"other POST", request(port_, "POST", "/other", {kMark}, "{}"), 404, R"({"error":"Not found"})"},
      {"other method", request(port_, "DELETE", "/status", {}), 404, R"({"error":"Not found"})"},
      {"foreign Host", "GET /status HTTP/1.1\r\nHost: focus.example:" + std::to_string(port_) + "\r\n\r\n", 403, "*"},
  };
  for (const auto& c : cases) {
    Answer a = send(port_, c.bytes);
    EXPECT_EQ(a.status, c.status) << c.what << "\n" << a.head;
    if (c.body.ends_with("*")) {
      EXPECT_TRUE(a.body.starts_with(c.body.substr(0, c.body.size() - 1))) << c.what << ": " << a.body;
    } else {
      EXPECT_EQ(a.body, c.body) << c.what;
    }
    EXPECT_EQ(a.head.find("Access-Control"), std::string::npos) << c.what;
    if (c.what != "foreign Host") {
      EXPECT_NE(a.head.find("application/json"), std::string::npos) << c.what;
    }
  }
  // A failed activation stores nothing: the next launch must not resume it.
  EXPECT_FALSE(current().activeFocusProfileId);
  EXPECT_FALSE(focus_enforcing());
  EXPECT_NE(log().find("rejected unmarked state-changing request to /activate (missing X-Focus-Local or carries Origin)"),
            std::string::npos);
}

TEST_F(FocusServer, ActivatesByNameWithAMessageAndDeactivatesUnlessAPasswordIsSet) {
  auto made = focus_create_profile("Deep Work", {}, {"News.example"});
  ASSERT_TRUE(made);
  std::string id = (*made)["id"];
  ASSERT_TRUE(focus_set_block_screen(id, true, "default"));
  focus_server_handle_set(nullptr);
  constexpr std::string_view kMark = "X-Focus-Local: yes";

  Answer a = send(port_, request(port_, "POST", "/activate", {kMark}, R"({"profileName":"deep WORK","message":" Go "})"));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, R"({"ok":true})");
  EXPECT_EQ(shown_, std::vector<std::string>{" Go "});
  EXPECT_EQ(send(port_, request(port_, "GET", "/blocklist", {})).body, R"({"domains":["news.example"]})");
  EXPECT_EQ(send(port_, request(port_, "GET", "/status", {})).body,
            R"({"active":true,"profileId":")" + id + R"(","profileName":"Deep Work"})");
  EXPECT_EQ(send(port_, request(port_, "GET", "/profiles", {})).body,
            R"([{"blockedApps":[],"blockedWebsites":["news.example"],"id":")" + id + R"(","name":"Deep Work"}])");

  set_settings([](settings::Settings& s) { s.absoluteFocusHardcorePasswordHash = std::string(64, 'a'); });
  a = send(port_, request(port_, "POST", "/deactivate", {kMark}));
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(a.body, R"({"error":"Hardcore mode is on; unlock on the block screen"})");
  EXPECT_TRUE(focus_enforcing());

  set_settings([](settings::Settings& s) { s.absoluteFocusHardcorePasswordHash.reset(); });
  a = send(port_, request(port_, "POST", "/deactivate", {kMark}));
  EXPECT_EQ(a.body, R"({"ok":true})");
  EXPECT_FALSE(focus_enforcing());
  EXPECT_FALSE(current().activeFocusProfileId);
}

TEST_F(FocusServer, ARestartMovesThePortAndATakenPortLeavesItStopped) {
  uint16_t old_port = port_;
  quillon::testing::ConsoleCapture console;
  ASSERT_TRUE(focus_server_start(0));
  uint16_t new_port = focus_server_port();
  EXPECT_EQ(console.out(), "[FocusServer] Server thread exiting\n[FocusServer] Stopped\n"
                           "[FocusServer] Listening on 127.0.0.1:" + std::to_string(new_port) + "\n");
  EXPECT_NE(new_port, old_port);
  EXPECT_EQ(send(new_port, request(new_port, "GET", "/status", {})).status, 200);
  EXPECT_FALSE(RawConnection(old_port).connected());

  // A port another server holds.
  auto holder = net::LoopbackServer::start(
      0, [](const net::HttpRequest&) { return net::HttpResponse::json(200, "{}"); }, "holder");
  ASSERT_TRUE(holder);
  uint16_t taken = (*holder)->port();
  auto st = focus_server_start(taken);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().starts_with("Failed to bind to 127.0.0.1:" + std::to_string(taken) + ": ")) << st.error();
  EXPECT_FALSE(focus_server_running());
}

}  // namespace
}  // namespace quillon::focus

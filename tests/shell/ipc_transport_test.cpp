// The command transport and the page channel over the shell's real loopback
// server: who may call, what reaches the handler, and what pages receive.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <optional>
#include <mutex>
#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "support/running_app.h"
#include "support/http_client.h"

using namespace quillon;
using namespace quillon::testing;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Records every invocation and answers it with its own fields.
struct EchoHandler {
  std::mutex mu;
  std::vector<shell::Invocation> calls;
  std::atomic<bool> on_loop_thread{true};
  shell::App* app = nullptr;

  shell::InvokeHandler handler() {
    return [this](shell::Invocation inv, shell::InvokeResponder respond) {
      if (app && !app->on_main_thread()) on_loop_thread = false;
      nlohmann::json j = {{"command", inv.command}, {"label", inv.window_label}, {"body", inv.body}, {"raw", inv.raw}};
      {
        std::lock_guard g(mu);
        calls.push_back(inv);
      }
      if (inv.command == "fail") respond({false, nlohmann::json("it failed").dump()});
      else respond({true, j.dump()});
    };
  }
  size_t count() {
    std::lock_guard g(mu);
    return calls.size();
  }
};

HttpResult call(RunningApp& app, const std::string& name, const std::string& body,
                std::map<std::string, std::string> headers = {}) {
  headers.emplace("X-Quillon-Key", app.secret());
  headers.emplace("Content-Type", "application/json");
  return http_request(app.port(), "POST", "/ipc/" + name, body, headers);
}

class PageSocket {
 public:
  PageSocket(uint16_t port, const std::string& target) : ws_(io_) {
    tcp::resolver r(io_);
    asio::connect(ws_.next_layer(), r.resolve("127.0.0.1", std::to_string(port)));
    struct timeval tv {10, 0};
    ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ws_.handshake("127.0.0.1:" + std::to_string(port), target);
  }
  nlohmann::json next() {
    beast::flat_buffer buf;
    ws_.read(buf);
    return nlohmann::json::parse(beast::buffers_to_string(buf.data()));
  }

 private:
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
};

// Waits until exactly `n` pages are connected: the server registers a page
// after its handshake answer has gone out, and forgets a closed one when it
// notices the close.
bool await_pages(size_t n) {
  for (int i = 0; i < 1000; ++i) {
    if (shell::connected_page_labels().size() == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

TEST(IpcTransport, CallsWithoutTheSecretOrFromAForeignOriginAreRefusedAndRunNothing) {
  EchoHandler echo;
  RunningApp app(echo.handler());
  std::string port = std::to_string(app.port());
  struct Case {
    const char* what;
    std::map<std::string, std::string> headers;
    int status;
  } cases[] = {
      {"no secret", {{"Content-Type", "application/json"}}, 403},
      {"wrong secret", {{"X-Quillon-Key", std::string(app.secret().size(), '0')}, {"Content-Type", "application/json"}}, 403},
      {"secret prefix", {{"X-Quillon-Key", app.secret().substr(1)}, {"Content-Type", "application/json"}}, 403},
      {"foreign origin", {{"X-Quillon-Key", app.secret()}, {"Origin", "http://evil.example"}}, 403},
      {"other port", {{"X-Quillon-Key", app.secret()}, {"Origin", "http://127.0.0.1:1"}}, 403},
      {"https origin", {{"X-Quillon-Key", app.secret()}, {"Origin", "https://127.0.0.1:" + port}}, 403},
      {"own origin", {{"X-Quillon-Key", app.secret()}, {"Origin", "http://127.0.0.1:" + port}}, 200},
      {"localhost origin", {{"X-Quillon-Key", app.secret()}, {"Origin", "http://localhost:" + port}}, 200},
      {"null origin", {{"X-Quillon-Key", app.secret()}, {"Origin", "null"}}, 403},
      {"no origin", {{"X-Quillon-Key", app.secret()}}, 200},
  };
  size_t allowed = 0;
  for (const auto& c : cases) {
    auto r = http_request(app.port(), "POST", "/ipc/anything", "{}", c.headers);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status == 200) ++allowed;
    EXPECT_EQ(echo.count(), allowed) << c.what << ": a refused call must not reach the handler";
  }
}

TEST(IpcTransport, TheHandlerGetsNameLabelBodyAndPayloadKindOnTheEventLoop) {
  EchoHandler echo;
  RunningApp app(echo.handler());
  echo.app = &app.app();

  auto r = call(app, "do%5Fit", R"({"a":1})", {{"X-Quillon-Label", "settings"}});
  ASSERT_EQ(r.status, 200);
  auto j = nlohmann::json::parse(r.body);
  EXPECT_EQ(j["command"], "do_it");
  EXPECT_EQ(j["label"], "settings");
  EXPECT_EQ(j["body"], R"({"a":1})");
  EXPECT_EQ(j["raw"], false);

  struct {
    const char* content_type;
    bool raw;
  } types[] = {{"application/json", false},
               {"application/json; charset=utf-8", false},
               {"Application/JSON", false},
               {"application/octet-stream", true},
               {"text/plain", true},
               {"application/jsonx", true}};
  for (const auto& t : types) {
    auto res = http_request(app.port(), "POST", "/ipc/x", "\x01\x02",
                            {{"X-Quillon-Key", app.secret()}, {"Content-Type", t.content_type}});
    ASSERT_EQ(res.status, 200) << t.content_type;
    EXPECT_EQ(nlohmann::json::parse(res.body)["raw"], t.raw) << t.content_type;
  }
  auto none = http_request(app.port(), "POST", "/ipc/x", "abc", {{"X-Quillon-Key", app.secret()}});
  EXPECT_EQ(nlohmann::json::parse(none.body)["raw"], true);
  EXPECT_TRUE(echo.on_loop_thread.load());
}

TEST(IpcTransport, ErrorsAre400WithTheJsonStringAndPluginNamesGoToThePluginHandler) {
  EchoHandler echo;
  RunningApp app(echo.handler());
  auto f = call(app, "fail", "{}");
  EXPECT_EQ(f.status, 400);
  EXPECT_EQ(f.body, "\"it failed\"");
  EXPECT_EQ(f.headers["content-type"], "application/json");

  // No plugin handler yet: the name is unknown.
  auto unknown = call(app, "plugin%3Aevent%7Cemit", "{}");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.body, "\"Command plugin:event|emit not found\"");

  std::vector<std::string> plugin_calls;
  shell::set_plugin_invoke_handler([&](shell::Invocation inv, shell::InvokeResponder respond) {
    plugin_calls.push_back(inv.command);
    respond({true, "null"});
  });
  auto p = call(app, "plugin%3Aevent%7Cemit", "{}");
  EXPECT_EQ(p.status, 200);
  EXPECT_EQ(p.body, "null");
  EXPECT_EQ(plugin_calls, std::vector<std::string>{"plugin:event|emit"});
  EXPECT_EQ(echo.count(), 1u);  // only "fail" reached the command handler
  shell::set_plugin_invoke_handler(nullptr);
}

TEST(IpcTransport, AnAnswerGivenLaterFromAnotherThreadIsTheOneAnswer) {
  // The answer can arrive before the handler has stored its thread: the
  // test waits for the thread under the lock before joining it.
  std::mutex mu;
  std::condition_variable stored;
  std::optional<std::thread> worker;
  RunningApp app([&](shell::Invocation, shell::InvokeResponder respond) {
    std::thread t([respond] {
      respond({true, "1"});
      respond({true, "2"});  // ignored
    });
    std::lock_guard g(mu);
    worker = std::move(t);
    stored.notify_all();
  });
  auto r = call(app, "later", "{}");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "1");
  std::unique_lock lk(mu);
  stored.wait(lk, [&] { return worker.has_value(); });
  worker->join();
}

TEST(IpcTransport, AHandlerThatDropsItsResponderEndsTheRequest) {
  RunningApp app([](shell::Invocation, shell::InvokeResponder) {});
  auto r = call(app, "forgets", "{}");
  EXPECT_EQ(r.status, 500);
}

TEST(IpcPageChannel, PagesConnectWithTheSecretAndReceiveEventsAndHooks) {
  EchoHandler echo;
  RunningApp app(echo.handler());
  EXPECT_THROW(PageSocket(app.port(), "/ipc/events?label=main&key=wrong"), std::exception);
  EXPECT_THROW(PageSocket(app.port(), "/ipc/events?label=main"), std::exception);

  ASSERT_TRUE(await_pages(0));
  PageSocket main_page(app.port(), "/ipc/events?label=main&key=" + app.secret());
  PageSocket popup(app.port(), "/ipc/events?label=popup&key=" + app.secret());
  ASSERT_TRUE(await_pages(2));
  uint64_t seq0 = shell::event_log_after(0).empty() ? 0 : shell::event_log_after(0).back().seq;

  shell::emit("settings-changed", {{"b", 1}, {"a", 2}});
  shell::emit_to("popup", "popup-only", 7);
  shell::page_send("main", {{"kind", "hook"}, {"name", "showToast"}, {"args", {"hi", 2}}});

  EXPECT_EQ(main_page.next(),
            (nlohmann::json{{"kind", "event"}, {"name", "settings-changed"}, {"payload", {{"b", 1}, {"a", 2}}}}));
  EXPECT_EQ(main_page.next(), (nlohmann::json{{"kind", "hook"}, {"name", "showToast"}, {"args", {"hi", 2}}}));
  EXPECT_EQ(popup.next()["name"], "settings-changed");
  EXPECT_EQ(popup.next(), (nlohmann::json{{"kind", "event"}, {"name", "popup-only"}, {"payload", 7}}));

  auto log = shell::event_log_after(seq0);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].name, "settings-changed");
  EXPECT_EQ(log[0].target, "*");
  // A payload's members reach the pages in the order they were given.
  EXPECT_EQ(log[0].payload_text, R"({"b":1,"a":2})");
  EXPECT_EQ(log[1].name, "popup-only");
  EXPECT_EQ(log[1].target, "popup");
  EXPECT_EQ(log[1].payload, 7);
  EXPECT_EQ(log[2].name, "hook:showToast");
  EXPECT_EQ(log[2].target, "main");
  EXPECT_EQ(log[2].payload, (nlohmann::json{"hi", 2}));
  EXPECT_EQ(log[1].seq, log[0].seq + 1);
  EXPECT_EQ(shell::event_log_after(log[1].seq).size(), 1u);
}

// Events that carry a long text do not keep it: the log holds at most its
// budget of payload text (always the newest record), and a long payload as
// its text alone.
TEST(IpcPageChannel, TheEventLogKeepsLongPayloadsWithinItsBudget) {
  const std::string long_text(shell::kEventLogBytes / 3, 'x');
  const uint64_t seq0 = shell::event_log_after(0).empty() ? 0 : shell::event_log_after(0).back().seq;
  for (int i = 0; i < 6; ++i) shell::emit("long-" + std::to_string(i), {{"content", long_text}});
  shell::emit("short", {{"n", 1}});
  auto log = shell::event_log_after(seq0);
  size_t bytes = 0;
  for (const auto& r : log) bytes += r.payload_text.size();
  EXPECT_LE(bytes, shell::kEventLogBytes);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.back().name, "short");
  EXPECT_EQ(log.back().payload, (nlohmann::json{{"n", 1}}));
  const auto& last_long = log[log.size() - 2];
  EXPECT_EQ(last_long.name, "long-5");
  EXPECT_TRUE(last_long.payload.is_null());
  EXPECT_EQ(nlohmann::json::parse(last_long.payload_text)["content"], long_text);

  // A payload larger than the whole budget stays while it is the newest.
  shell::emit("huge", {{"content", std::string(shell::kEventLogBytes + 1, 'y')}});
  log = shell::event_log_after(seq0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].name, "huge");
}

TEST(IpcPageChannel, APageEventRunsTheListenersAndReachesTheOtherPages) {
  EchoHandler echo;
  RunningApp app(echo.handler());
  ASSERT_TRUE(await_pages(0));
  PageSocket main_page(app.port(), "/ipc/events?label=main&key=" + app.secret());
  PageSocket popup(app.port(), "/ipc/events?label=popup&key=" + app.secret());
  ASSERT_TRUE(await_pages(2));

  // Listeners stay for the life of the process: a name of this run's own.
  static int run = 0;
  const std::string event = "page-ready-" + std::to_string(++run);
  std::vector<std::pair<std::string, nlohmann::json>> heard;
  shell::listen_global(event, [&](const std::string& label, const nlohmann::json& payload) {
    heard.emplace_back(label, payload);
  });
  shell::deliver_page_event("main", event, {{"x", 1}}, std::nullopt);
  shell::deliver_page_event("popup", event, 2, std::string("popup"));
  shell::emit("marker", nullptr);

  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].first, "main");
  EXPECT_EQ(heard[0].second, (nlohmann::json{{"x", 1}}));
  EXPECT_EQ(heard[1].first, "popup");
  // The sender does not get its own broadcast; a targeted event reaches the
  // target only.
  EXPECT_EQ(popup.next()["payload"], (nlohmann::json{{"x", 1}}));
  EXPECT_EQ(popup.next()["payload"], 2);
  EXPECT_EQ(main_page.next()["name"], "marker");
}

TEST(IpcPageChannel, TheOriginRuleKeepsPages) {
  EXPECT_TRUE(shell::ipc_origin_allowed(false, "", 4000));
  EXPECT_FALSE(shell::ipc_origin_allowed(true, "null", 4000));
  EXPECT_TRUE(shell::ipc_origin_allowed(true, "http://127.0.0.1:4000", 4000));
  EXPECT_TRUE(shell::ipc_origin_allowed(true, "http://localhost:4000", 4000));
  EXPECT_FALSE(shell::ipc_origin_allowed(true, "", 4000));
  EXPECT_FALSE(shell::ipc_origin_allowed(true, "http://127.0.0.1:4000/", 4000));
  EXPECT_FALSE(shell::ipc_origin_allowed(true, "http://127.0.0.1:40000", 4000));
  EXPECT_FALSE(shell::ipc_origin_allowed(true, "http://localhost.evil:4000", 4000));
  EXPECT_TRUE(shell::ipc_secret_matches("abc", "abc"));
  EXPECT_FALSE(shell::ipc_secret_matches("abd", "abc"));
  EXPECT_FALSE(shell::ipc_secret_matches("", ""));
}

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/panic.h"
#include "shell/autostart.h"
#include "shell/builder.h"
#include "shell/single_instance.h"
#include "support/http_client.h"
#include "support/temp_dir.h"

using namespace quillon;
using namespace quillon::shell;
using quillon::testing::TempDir;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<App> build_app(Builder& b) {
  auto app = b.build(context::generated_context_build());
  EXPECT_TRUE(app.ok());
  return std::move(*app);
}

}  // namespace

TEST(ShellApp, SetupRunsOnTheMainThreadBeforeReadyAndWorkPostedFromOtherThreadsRunsThere) {
  Builder b;
  std::vector<std::string> order;
  std::thread::id main_id = std::this_thread::get_id();
  std::atomic<bool> ran_on_main{false};
  b.setup([&](App&) {
    order.push_back("setup");
    return core::ok_status();
  });
  auto app = build_app(b);
  std::thread poster([&] {
    // Posted before or after the loop starts; both must run on the main thread.
    app->run_on_main_thread([&] {
      ran_on_main = std::this_thread::get_id() == main_id;
      app->request_exit(7);
    });
  });
  int code = app->run_until_exit([&](App&, const RunEvent& ev) {
    order.push_back(ev.kind == RunEvent::Kind::Ready ? "ready" : "exit:" + std::to_string(ev.exit_code));
  });
  poster.join();
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(ran_on_main);
  EXPECT_EQ(order, (std::vector<std::string>{"setup", "ready", "exit:7"}));
}

TEST(ShellApp, RunOnMainThreadFromTheMainThreadRunsAtOnce) {
  Builder b;
  auto app = build_app(b);
  bool inline_ran = false;
  b.setup(nullptr);
  int code = app->run_until_exit([&](App& a, const RunEvent& ev) {
    if (ev.kind != RunEvent::Kind::Ready) return;
    a.run_on_main_thread([&] { inline_ran = true; });
    EXPECT_TRUE(inline_ran);
    a.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(ShellAppDeathTest, SetupErrorIsFatalWithItsText) {
  EXPECT_DEATH(
      {
        core::set_panic_hook([](const std::string& d) { fprintf(stderr, "CRASH %s\n", d.c_str()); });
        Builder b;
        b.setup([](App&) -> core::Status { return core::err("Failed to init storage: poisoned"); });
        auto app = b.build(context::generated_context_build());
        (*app)->run_until_exit(nullptr);
      },
      "CRASH panicked at .*:\nFailed to setup app: Failed to init storage: poisoned");
}

TEST(ShellApp, LoopbackServerRoutesAndRefusesForeignHosts) {
  Builder b;
  auto app = build_app(b);
  app->http_route("GET", "/hello", [](const net::HttpRequest& r) {
    return net::HttpResponse::text(200, "hi " + r.query_param("who").value_or("?"));
  });
  auto ok = quillon::testing::http_get(app->port(), "/hello?who=a%20b");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "hi a b");
  EXPECT_EQ(quillon::testing::http_get(app->port(), "/missing").status, 404);
  auto rebinding = quillon::testing::http_request(app->port(), "GET", "/hello", "", {{"Host", "evil.example:80"}});
  EXPECT_EQ(rebinding.status, 403);
  EXPECT_EQ(app->secret().size(), 64u);
}

TEST(ShellApp, ServicesKeepTheirRegistrationOrder) {
  Builder b;
  b.service(ServiceKind::Shell).service(ServiceKind::Dialog).service(ServiceKind::Autostart);
  auto app = build_app(b);
  EXPECT_EQ(app->services(),
            (std::vector<ServiceKind>{ServiceKind::Shell, ServiceKind::Dialog, ServiceKind::Autostart}));
}

TEST(SingleInstance, SecondHolderIsRefusedAndHandsOverItsLaunch) {
  TempDir dir;
  auto first = single_instance_acquire(dir.path(), 0ms);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(*first);
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> got;
  std::string got_cwd;
  ASSERT_TRUE((*first)->listen([&](const std::vector<std::string>& args, const std::string& cwd) {
    std::lock_guard g(mu);
    got = args;
    got_cwd = cwd;
    cv.notify_all();
  }).ok());

  auto second = single_instance_acquire(dir.path(), 50ms);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(*second);
  ASSERT_TRUE(single_instance_notify(dir.path(), {"--x"}, "/work").ok());
  std::unique_lock lk(mu);
  ASSERT_TRUE(cv.wait_for(lk, 5s, [&] { return !got_cwd.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{"--x"});
  EXPECT_EQ(got_cwd, "/work");
  lk.unlock();

  // Released: a waiting copy gets the lock.
  first->reset();
  auto third = single_instance_acquire(dir.path(), 1000ms);
  ASSERT_TRUE(third.ok());
  EXPECT_TRUE(*third);
}

TEST(Autostart, EntryIsRecordedAndRemoved) {
  TempDir dir;
  const char* old = getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  EXPECT_FALSE(autostart_is_enabled());
  ASSERT_TRUE(autostart_enable().ok());
  EXPECT_TRUE(autostart_is_enabled());
  std::string text = quillon::testing::read_file(dir / "autostart" / "quillon.desktop");
  EXPECT_NE(text.find("Name=Zorva Quillon\n"), std::string::npos);
  EXPECT_NE(text.find("Exec=\""), std::string::npos);
  ASSERT_TRUE(autostart_disable().ok());
  EXPECT_FALSE(autostart_is_enabled());
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

// The shared loopback server: requests decided from their headers before any
// body is read, body limits, idle and slow connections, the connection bound,
// and blocking handlers that do not hold up the others.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/loopback_server.h"
#include "net/loopback_server_workers.h"
#include "support/proc_stats.h"
#include "support/raw_http.h"

namespace quillon::net {
namespace {

using namespace std::chrono_literals;
using quillon::testing::RawConnection;
using quillon::testing::request_head;

// A server whose router refuses /refused and takes bodies of up to 16 bytes
// elsewhere; it counts the requests that reached the handler.
struct Fixture {
  std::atomic<int> handled{0};
  std::unique_ptr<LoopbackServer> server;

  explicit Fixture(LoopbackOptions options = {}) {
    HttpService service;
    service.router = [this](const HttpRequest& head) {
      EXPECT_TRUE(head.body.empty());
      if (head.path == "/refused") return RouteDecision::refuse(HttpResponse::text(403, "no"));
      return RouteDecision::to(16, [this](const HttpRequest& r) {
        ++handled;
        return HttpResponse::text(200, "got " + r.body);
      });
    };
    auto s = LoopbackServer::start(0, std::move(service), std::move(options));
    EXPECT_TRUE(s.ok()) << s.error();
    server = std::move(*s);
  }
  uint16_t port() const { return server->port(); }
};

TEST(LoopbackServer, RequestsAreDecidedFromTheirHeadersBeforeTheBody) {
  Fixture f;
  std::string host = "Host: 127.0.0.1:" + std::to_string(f.port());
  struct Case {
    const char* what;
    std::string head;
    std::string body_sent;  // what follows the head; an announced body is withheld when shorter
    int status;
  } cases[] = {
      {"router refusal, body withheld", request_head("POST", "/refused", f.port(), {"Content-Length: 268435456"}), "", 403},
      {"foreign host", request_head("POST", "/x", f.port(), {"Host: evil.example", "Content-Length: 268435456"}), "", 403},
      {"repeated host", request_head("GET", "/x", f.port(), {host, host}), "", 400},
      {"repeated origin", request_head("GET", "/x", f.port(), {"Origin: http://a", "origin: http://a"}), "", 400},
      {"repeated key", request_head("GET", "/x", f.port(), {"X-Quillon-Key: a", "x-quillon-key: a"}), "", 400},
      {"announced body over the limit", request_head("POST", "/x", f.port(), {"Content-Length: 17"}), "", 413},
      {"chunked body over the limit",
       request_head("POST", "/x", f.port(), {"Transfer-Encoding: chunked"}), "11\r\n12345678901234567\r\n0\r\n\r\n", 413},
      {"body at the limit", request_head("POST", "/x", f.port(), {"Content-Length: 16"}), "1234567890123456", 200},
      {"continue asked", request_head("POST", "/x", f.port(), {"Content-Length: 2", "Expect: 100-continue"}), "", 200},
  };
  int handled = 0;
  for (const auto& c : cases) {
    RawConnection conn(f.port());
    ASSERT_TRUE(conn.connected());
    ASSERT_TRUE(conn.send(c.head + c.body_sent)) << c.what;
    if (std::string_view(c.what) == "continue asked") {
      // The interim answer comes before the body is sent.
      ASSERT_EQ(conn.read_status(), 100);
      ASSERT_TRUE(conn.send("ok"));
    }
    EXPECT_EQ(conn.read_status(), c.status) << c.what << "\n" << conn.response();
    if (c.status == 200) {
      ++handled;
    } else {
      EXPECT_TRUE(conn.closed_by_peer(5s)) << c.what;
    }
    EXPECT_EQ(f.handled, handled) << c.what << ": only admitted requests reach the handler";
  }
}

TEST(LoopbackServer, IdleAndSlowConnectionsAreClosedAndKeepAliveWorks) {
  LoopbackOptions options;
  options.idle_timeout = 200ms;
  options.request_timeout = 300ms;
  Fixture f(options);

  RawConnection idle(f.port());
  EXPECT_TRUE(idle.closed_by_peer(5s));

  RawConnection slow(f.port());
  ASSERT_TRUE(slow.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1"));  // and never the rest
  EXPECT_TRUE(slow.closed_by_peer(5s));

  RawConnection kept(f.port());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(kept.send(request_head("GET", "/x", f.port(), {})));
    EXPECT_EQ(kept.read_status(), 200) << "request " << i;
  }
  EXPECT_TRUE(kept.closed_by_peer(5s)) << "idle after its last request";
}

TEST(LoopbackServer, AtTheBoundTheOldestIdleConnectionMakesRoom) {
  LoopbackOptions options;
  options.max_connections = 4;
  Fixture f(options);
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 12; ++i) idle.push_back(std::make_unique<RawConnection>(f.port()));
  RawConnection fresh(f.port());
  ASSERT_TRUE(fresh.send(request_head("GET", "/x", f.port(), {})));
  EXPECT_EQ(fresh.read_status(), 200);
  // The first idle connections were closed to make room.
  EXPECT_TRUE(idle.front()->closed_by_peer(5s));
}

TEST(LoopbackServer, OutOfDescriptorsItClosesAnIdleConnectionAndNeverSpins) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    // A server in a process whose descriptors are nearly all taken.
    rlimit r{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &r);
    HttpService service;
    service.router = [](const HttpRequest&) {
      return RouteDecision::to(0, [](const HttpRequest&) { return HttpResponse::text(200, "ok"); });
    };
    auto s = LoopbackServer::start(0, std::move(service));
    if (!s) _exit(1);
    std::vector<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) filler.push_back(fd);
    for (int i = 0; i < 3 && !filler.empty(); ++i) {
      ::close(filler.back());
      filler.pop_back();
    }
    uint16_t port = (*s)->port();
    if (::write(ready[1], &port, sizeof port) != sizeof port) _exit(1);
    ::pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  uint16_t port = 0;
  ASSERT_EQ(::read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(std::make_unique<RawConnection>(port));
  RawConnection fresh(port);
  ASSERT_TRUE(fresh.send(request_head("GET", "/x", port, {})));
  EXPECT_EQ(fresh.read_status(), 200);
  // Idle connections still queued while every descriptor is taken: the accept
  // loop waits between tries.
  int64_t before = quillon::testing::process_cpu_ticks(child);
  std::this_thread::sleep_for(1s);
  int64_t after = quillon::testing::process_cpu_ticks(child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_GE(before, 0);
  EXPECT_LT(after - before, sysconf(_SC_CLK_TCK) / 5);
}

TEST(LoopbackServer, BlockingHandlersRunSideBySide) {
  // Each handler waits until all three are running at once: a server that ran
  // them one at a time would never get there.
  constexpr int kParallel = 3;
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  HttpService service;
  service.router = [&](const HttpRequest&) {
    return RouteDecision::to(0, [&](const HttpRequest&) {
      std::unique_lock lk(mu);
      ++inside;
      cv.notify_all();
      bool all = cv.wait_for(lk, 10s, [&] { return inside >= kParallel; });
      return HttpResponse::text(all ? 200 : 500, "");
    });
  };
  auto server = LoopbackServer::start(0, std::move(service));
  ASSERT_TRUE(server.ok());
  uint16_t port = (*server)->port();
  std::vector<std::unique_ptr<RawConnection>> conns;
  for (int i = 0; i < kParallel; ++i) {
    conns.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(conns.back()->send(request_head("GET", "/poll", port, {})));
  }
  for (auto& c : conns) EXPECT_EQ(c->read_status(15s), 200);
}

TEST(LoopbackServer, AnAsyncHandlerAnswersLaterAndADroppedResponderAnswers500) {
  HttpService service;
  service.router = [](const HttpRequest& head) {
    return RouteDecision::to_async(0, [path = head.path](HttpRequest, HttpResponder respond) {
      if (path == "/drop") return;  // the responder goes without an answer
      std::thread([respond] { respond(HttpResponse::text(201, "later")); }).detach();
    });
  };
  auto server = LoopbackServer::start(0, std::move(service));
  ASSERT_TRUE(server.ok());
  uint16_t port = (*server)->port();
  RawConnection later(port), dropped(port);
  ASSERT_TRUE(later.send(request_head("GET", "/later", port, {})));
  ASSERT_TRUE(dropped.send(request_head("GET", "/drop", port, {})));
  EXPECT_EQ(later.read_status(), 201);
  EXPECT_EQ(dropped.read_status(), 500);
}


TEST(LoopbackServer, AStopOutlastedByAHandlerLeavesItsWorkerOwnedUntilItEnds) {
  std::mutex mu;
  std::condition_variable cv;
  bool inside = false, release = false, finished = false;
  HttpService service;
  service.router = [&](const HttpRequest&) {
    return RouteDecision::to(0, [&](const HttpRequest&) {
      std::unique_lock lk(mu);
      inside = true;
      cv.notify_all();
      cv.wait(lk, [&] { return release; });
      finished = true;
      return HttpResponse::text(200, "");
    });
  };
  auto server = LoopbackServer::start(0, std::move(service));
  ASSERT_TRUE(server.ok());
  uint16_t port = (*server)->port();
  RawConnection conn(port);
  ASSERT_TRUE(conn.send(request_head("GET", "/slow", port, {})));
  {
    std::unique_lock lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, 10s, [&] { return inside; }));
  }
  // The stop gives up on the handler after its grace period and returns.
  (*server)->stop();
  server->reset();
  EXPECT_FALSE(loopback_threads().idle());
  {
    std::lock_guard lk(mu);
    release = true;
  }
  cv.notify_all();
  // The worker is joined, not cut loose: waiting for the group sees it end.
  loopback_threads().wait_idle();
  std::lock_guard lk(mu);
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace quillon::net

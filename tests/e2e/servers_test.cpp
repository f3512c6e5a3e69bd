// The running program's loopback servers (the shell's page and command
// server and the host control) against callers that misbehave: large bodies
// behind refused headers, and more idle connections than the process has
// descriptors.
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/page_client.h"
#include "support/proc_stats.h"
#include "support/program.h"
#include "support/raw_http.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
using namespace std::chrono_literals;

namespace {

std::string key_line(const Endpoint& e) { return "X-Quillon-Key: " + e.secret; }

}  // namespace

TEST(ServersEndToEnd, RefusedRequestsAreAnsweredWithoutTheirBodyAndMemoryStaysFlat) {
  TempDir root;
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());
  ASSERT_NE(e.port, 0);
  uint16_t control = p.control_port();
  const std::string huge = "Content-Length: 268435456";
  const std::string own_origin = "Origin: http://127.0.0.1:" + std::to_string(e.port);
  struct Case {
    const char* what;
    uint16_t port;
    std::string head;
    int status;
  } cases[] = {
      {"wrong key", e.port, request_head("POST", "/ipc/get_app_info", e.port, {"X-Quillon-Key: 00", huge}), 403},
      {"foreign origin", e.port,
       request_head("POST", "/ipc/get_app_info", e.port, {key_line(e), "Origin: http://evil.example", huge}), 403},
      {"null origin", e.port, request_head("POST", "/ipc/get_app_info", e.port, {key_line(e), "Origin: null", huge}), 403},
      {"repeated key", e.port, request_head("POST", "/ipc/get_app_info", e.port, {key_line(e), key_line(e), huge}), 400},
      {"repeated origin", e.port,
       request_head("POST", "/ipc/get_app_info", e.port, {key_line(e), own_origin, own_origin, huge}), 400},
      {"unknown command", e.port, request_head("POST", "/ipc/no_such_command", e.port, {key_line(e), huge}), 400},
      {"command body over the limit", e.port, request_head("POST", "/ipc/get_app_info", e.port, {key_line(e), huge}), 413},
      {"control: no route", control, request_head("POST", "/no-route", control, {huge}), 404},
      {"control: foreign host", control, request_head("POST", "/keys", control, {"Host: evil.example", huge}), 403},
      {"control: body over the limit", control, request_head("POST", "/keys", control, {huge}), 413},
  };
  const std::string chunk(1024 * 1024, 'x');
  int64_t before = process_rss_kib(p.pid());
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      RawConnection conn(c.port);
      ASSERT_TRUE(conn.send(c.head)) << c.what;
      // Answered while the announced 256 MiB are still withheld.
      EXPECT_EQ(conn.read_status(), c.status) << c.what << "\n" << conn.response();
      for (int i = 0; i < 16 && conn.send(chunk); ++i) {
      }
    }
  }
  int64_t after = process_rss_kib(p.pid());
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 32 * 1024) << "RSS grew from " << before << " KiB to " << after << " KiB";
  // The program still answers its callers.
  auto info = call(e, "get_app_info", "{}");
  EXPECT_EQ(info.status, 200);
}

TEST(ServersEndToEnd, IdleConnectionsBeyondTheDescriptorLimitDoNotStopTheServers) {
  TempDir root;
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());
  ASSERT_NE(e.port, 0);
  constexpr rlim_t kFiles = 256;
  rlimit lowered{kFiles, kFiles};
  ASSERT_EQ(::prlimit(p.pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);

  std::vector<std::unique_ptr<RawConnection>> idle;
  for (rlim_t i = 0; i < kFiles * 2; ++i) {
    idle.push_back(std::make_unique<RawConnection>(e.port));
    idle.push_back(std::make_unique<RawConnection>(p.control_port()));
  }
  EXPECT_EQ(call(e, "get_app_info", "{}").status, 200);
  EXPECT_EQ(http_get(p.control_port(), "/state").status, 200);

  int64_t cpu_before = process_cpu_ticks(p.pid());
  std::this_thread::sleep_for(1s);
  int64_t cpu_after = process_cpu_ticks(p.pid());
  ASSERT_GE(cpu_before, 0);
  EXPECT_LT(cpu_after - cpu_before, sysconf(_SC_CLK_TCK) / 4) << "CPU ticks while idle connections wait";
  EXPECT_EQ(call(e, "get_app_info", "{}").status, 200);
}

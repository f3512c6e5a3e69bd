// Commands over the shell's real loopback transport with the program's
// dispatcher installed.
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "support/running_app.h"
#include "support/http_client.h"

using namespace quillon;
using namespace quillon::testing;

TEST(CommandTransport, CallsAnswerWithTheDispatchersTexts) {
  RunningApp app(commands::shell_invoke_handler);
  std::map<std::string, std::string> json_headers{{"X-Quillon-Key", app.secret()},
                                                  {"Content-Type", "application/json"}};
  auto info = http_request(app.port(), "POST", "/ipc/get_build_variant", "{}", json_headers);
  EXPECT_EQ(info.status, 200);
  EXPECT_EQ(info.body, "\"clean\"");

  auto bytes = http_request(app.port(), "POST", "/ipc/logs_set_verbose", "\x01\x02",
                            {{"X-Quillon-Key", app.secret()}, {"Content-Type", "application/octet-stream"}});
  EXPECT_EQ(bytes.status, 400);
  EXPECT_EQ(bytes.body,
            "\"invalid args `enabled` for command `logs_set_verbose`: command logs_set_verbose expected a value for "
            "key enabled but the IPC call used a bytes payload\"");

  auto bad = http_request(app.port(), "POST", "/ipc/logs_set_verbose", R"({"enabled":"yes"})", json_headers);
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body,
            R"("invalid args `enabled` for command `logs_set_verbose`: invalid type: string \"yes\", expected a boolean")");

  auto unknown = http_request(app.port(), "POST", "/ipc/Get_Build_Variant", "{}", json_headers);
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.body, "\"Command Get_Build_Variant not found\"");

  auto refused = http_request(app.port(), "POST", "/ipc/get_build_variant", "{}",
                              {{"X-Quillon-Key", app.secret()}, {"Origin", "http://example.com"}});
  EXPECT_EQ(refused.status, 403);
  auto no_key = http_post(app.port(), "/ipc/get_build_variant", "{}");
  EXPECT_EQ(no_key.status, 403);
}

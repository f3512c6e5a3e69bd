// The host's computer name: the Linux host name by default, and POST /host.
#include <gtest/gtest.h>

#include <memory>

#include "core/env.h"
#include "platform/host/computer_name.h"
#include "platform/host/control_server.h"
#include "platform/host/machine_routes.h"
#include "support/forwarding_env.h"

namespace quillon::platform::host {
namespace {

// An environment whose host name the test chooses.
class HostNameEnv final : public quillon::testing::ForwardingEnv {
 public:
  explicit HostNameEnv(std::optional<std::string> name) : name_(std::move(name)) {}
  std::optional<std::string> host_name() override { return name_; }

 private:
  std::optional<std::string> name_;
};

ControlResponse post_host(std::string body) { return control_dispatch({"POST", "/host", "", std::move(body)}); }

TEST(ComputerName, DefaultsToTheHostNameWhenItIsText) {
  reset_computer_name();
  struct Case {
    std::optional<std::string> host;
    std::string name;
  } cases[] = {{"build-box", "build-box"}, {"caf\xc3\xa9", "caf\xc3\xa9"}, {"bad\xff", ""}, {std::nullopt, ""}};
  for (const auto& c : cases) {
    core::ScopedEnv env(std::make_shared<HostNameEnv>(c.host));
    EXPECT_EQ(computer_name(), c.name);
  }
}

TEST(ComputerName, PostHostSetsTheNameAndABadBodyChangesNothing) {
  register_machine_control_routes();
  set_computer_name("before");
  struct Case {
    const char* body;
    int status;
    const char* name_after;
  } cases[] = {
      {R"({"computerName":"Studio Mac"})", 200, "Studio Mac"},
      {R"({"appFolders":["/apps"]})", 200, "Studio Mac"},
      {R"({"computerName":""})", 200, ""},
      {R"({"computerName":"Studio Mac"})", 200, "Studio Mac"},
      {R"(["Studio"])", 400, "Studio Mac"},
      {R"({"computerName":7})", 400, "Studio Mac"},
      {R"({"computerName":null})", 400, "Studio Mac"},
      {"{", 400, "Studio Mac"},
  };
  for (const auto& c : cases) {
    auto r = post_host(c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(computer_name(), c.name_after) << c.body;
    if (c.status == 200) EXPECT_EQ(r.body, nlohmann::json({{"computerName", c.name_after}})) << c.body;
    else EXPECT_TRUE(r.body.contains("error")) << c.body;
  }
  reset_computer_name();
}

}  // namespace
}  // namespace quillon::platform::host

// The LAN side's small rules: which addresses count as private, the dial
// back-off, which of two connections a device keeps, and the interface
// choice of tether_lan.json (a file that cannot be read is set aside).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "fixture.h"
#include "support/forwarding_env.h"
#include "tether/lan/discovery.h"
#include "tether/lan/lan_addr.h"
#include "tether/lan/sessions.h"

namespace quillon::tether {
namespace {

TEST(LanRules, PrivateAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"10.1.2.3", true},        {"172.16.0.1", true},   {"172.31.255.255", true}, {"172.32.0.1", false},
      {"192.168.1.20", true},    {"169.254.3.4", true},  {"127.0.0.1", true},      {"8.8.8.8", false},
      {"100.64.0.1", false},     {"fc00::1", true},      {"fd12::1", true},        {"fe80::1", true},
      {"::1", true},             {"::ffff:192.168.0.1", true}, {"::ffff:8.8.8.8", false}, {"2001:db8::1", false},
      {"::", false},             {"not an address", false},    {"", false},
  };
  for (const auto& [ip, want] : cases) EXPECT_EQ(tether_lan_addr_private(ip), want) << ip;
}

TEST(LanRules, DialBackOffAndThePreferredConnection) {
  const std::pair<uint32_t, int> backoff[] = {{0, 5}, {1, 10}, {2, 20}, {3, 40}, {4, 60}, {5, 60}, {4294967295u, 60}};
  for (const auto& [failures, seconds] : backoff) EXPECT_EQ(tether_dial_backoff(failures).count(), seconds) << failures;
  using Via = LanConnection::Via;
  // The smaller key id's dialed connection is the one both sides keep.
  EXPECT_TRUE(tether_connection_preferred(Via::Dialed, "aa", "bb"));
  EXPECT_FALSE(tether_connection_preferred(Via::Accepted, "aa", "bb"));
  EXPECT_TRUE(tether_connection_preferred(Via::Accepted, "bb", "aa"));
  EXPECT_FALSE(tether_connection_preferred(Via::Dialed, "bb", "aa"));
}

TEST(LanRules, TheInterfaceChoice) {
  EXPECT_EQ(tether_lan_config_parse("{}").value(), std::nullopt);
  EXPECT_EQ(tether_lan_config_parse(R"({"interfaces": []})").value(), std::vector<std::string>{});
  EXPECT_EQ(tether_lan_config_parse(R"({"interfaces": ["lo", "eth0"]})").value(),
            (std::vector<std::string>{"lo", "eth0"}));
  EXPECT_FALSE(tether_lan_config_parse(R"({"interfaces": "lo"})").ok());
  EXPECT_FALSE(tether_lan_config_parse(R"({"interfaces": [1]})").ok());
  EXPECT_FALSE(tether_lan_config_parse("[").ok());
}

class LanConfigFile : public test::TetherFiles {};

// Reads of one file fail as a disk error would.
class FailingReadEnv final : public quillon::testing::ForwardingEnv {
 public:
  explicit FailingReadEnv(std::filesystem::path p) : path_(std::move(p)) {}
  core::Result<std::unique_ptr<core::ReadableFile>> open_readable(const core::Path& p) override {
    if (p == path_) return core::err("Input/output error");
    return ForwardingEnv::open_readable(p);
  }

 private:
  std::filesystem::path path_;
};

TEST_F(LanConfigFile, AFileThatCannotBeReadIsSetAsideAndEveryInterfaceServes) {
  const auto path = data() / "tether_lan.json";
  quillon::testing::write_file(path, R"({"interfaces": ["lo"]})");
  EXPECT_EQ(tether_lan_interfaces(), std::vector<std::string>{"lo"});
  std::filesystem::remove(path);
  EXPECT_EQ(tether_lan_interfaces(), std::nullopt) << "no file: every interface";

  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* reason;
  } cases[] = {
      {"a folder in its place", [&] { std::filesystem::create_directories(path / "inside"); }, "Is a directory"},
      {"not its form", [&] { quillon::testing::write_file(path, R"({"interfaces": "eth0"})"); },
       "`interfaces` must be a list of interface names"},
      {"a read error", [&] { quillon::testing::write_file(path, R"({"interfaces": []})"); }, "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : std::filesystem::directory_iterator(data()))
      if (e.path().filename().string().starts_with("tether_lan.json")) std::filesystem::remove_all(e.path());
    c.arrange();
    std::optional<std::vector<std::string>> got;
    {
      std::optional<core::ScopedEnv> failing;
      if (std::string_view(c.reason) == "Input/output error") failing.emplace(std::make_shared<FailingReadEnv>(path));
      got = tether_lan_interfaces();
    }
    EXPECT_EQ(got, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(path)) << "set aside, not left in the way";
    size_t aside = 0;
    for (const auto& e : std::filesystem::directory_iterator(data()))
      if (e.path().filename().string().starts_with("tether_lan.json.invalid-")) ++aside;
    EXPECT_EQ(aside, 1u);
    const std::string text = log();
    const size_t at = text.find(std::string("tether_lan.json could not be read (") + c.reason);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t line = text.rfind('\n', at) + 1;
    EXPECT_NE(text.substr(line, at - line).find("ERROR"), std::string::npos) << text.substr(line, at - line);
  }
}

}  // namespace
}  // namespace quillon::tether

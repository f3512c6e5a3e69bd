// The LAN side's small rules: which addresses count as private, the dial
// back-off, which of two connections a device keeps, and the interface
// choice of tether_lan.json.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillon::tether

// The responder on real UDP, in a network namespace of its own (in_netns),
// against an independent implementation: Debian's python3-zeroconf browses
// our service and registers a fake peer that our browser must resolve; each
// side sees the other's goodbye. Outside such a namespace the test skips.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tether/lan/mdns/responder.h"
#include "tether/lan/mdns/udp_transport.h"

namespace quillon::tether::mdns {
namespace {

using nlohmann::json;
constexpr auto kLimit = std::chrono::seconds(20);
constexpr char kType[] = "_zorva._tcp.local.";

bool in_namespace() { return std::getenv("QUILLON_NETNS") != nullptr; }

bool eventually(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

std::vector<json> lines_of(const std::filesystem::path& p) {
  std::vector<json> out;
  std::string text = testing::read_file(p);
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) break;
    out.push_back(json::parse(text.substr(at, nl - at)));
    at = nl + 1;
  }
  return out;
}

TEST(MdnsNetns, ZeroconfAndOurResponderFindAndLoseEachOther) {
  if (!in_namespace()) GTEST_SKIP() << "runs in a network namespace of its own (ctest -R tether_netns)";
  auto transport = UdpTransport::open();
  ASSERT_TRUE(transport.ok()) << transport.error();
  MdnsDaemon daemon(std::move(*transport), {});
  ServiceInfo ours;
  ours.type = kType;
  ours.instance = "zorva-0123456789abcdef";
  ours.host = "zorva-0123456789abcdef.local.";
  ours.port = 40000;
  ours.properties = {{"fp", "0123456789abcdef"}};
  ASSERT_TRUE(daemon.register_service(ours).ok());
  auto channel = daemon.browse(kType);

  testing::TempDir dir;
  const auto events = dir.path() / "zeroconf.jsonl";
  testing::write_file(events, "");
  const std::string command =
      std::string("/usr/bin/python3 ") + QUILLON_TETHER_TEST_DIR + "/zeroconf_peer.py '" + events.string() + "'";
  FILE* peer = ::popen(command.c_str(), "w");
  ASSERT_NE(peer, nullptr);
  auto tell = [&](const char* line) {
    std::fputs(line, peer);
    std::fflush(peer);
  };
  auto zeroconf_saw = [&](const std::string& event, const std::string& name) {
    for (const auto& e : lines_of(events))
      if (e["event"] == event && e.value("name", "") == name) return e;
    return json();
  };

  // Ours resolves the fake peer, with its address, port and fp.
  std::optional<BrowseEvent> fake;
  ASSERT_TRUE(eventually([&] {
    while (auto e = channel->try_next())
      if (e->kind == BrowseEvent::Kind::Resolved && e->info.instance == "zorva-fake0000000000ff") fake = e;
    return fake.has_value();
  })) << testing::read_file(events);
  EXPECT_EQ(fake->info.port, 4321);
  EXPECT_EQ(fake->info.property("fp"), "fake0000000000ff");
  ASSERT_EQ(fake->info.addresses.size(), 1u);
  EXPECT_EQ(ipv4_text(fake->info.addresses[0]), "127.0.0.1");

  // Zeroconf resolves ours: automatic addresses give 127.0.0.1.
  const std::string full = ours.full_name();
  ASSERT_TRUE(eventually([&] { return !zeroconf_saw("resolved", full).is_null(); })) << testing::read_file(events);
  auto seen = zeroconf_saw("resolved", full);
  EXPECT_EQ(seen["port"], 40000);
  EXPECT_EQ(seen["fp"], "0123456789abcdef");
  EXPECT_EQ(seen["addresses"], json::array({"127.0.0.1"}));

  // Each hears the other's goodbye.
  tell("unregister\n");
  bool removed = false;
  ASSERT_TRUE(eventually([&] {
    while (auto e = channel->try_next())
      if (e->kind == BrowseEvent::Kind::Removed && e->info.instance == "zorva-fake0000000000ff") removed = true;
    return removed;
  }));
  ASSERT_TRUE(daemon.unregister(full).ok());
  EXPECT_TRUE(eventually([&] { return !zeroconf_saw("removed", full).is_null(); })) << testing::read_file(events);
  tell("quit\n");
  EXPECT_EQ(::pclose(peer), 0);
}

}  // namespace
}  // namespace quillon::tether::mdns

// The LAN discovery under a flood: thousands of made-up devices announced
// from as many addresses on the in-memory network reach the LAN side started
// as the program starts it. The table of devices keeps the newest 256 (none
// of them paired), the rule that keeps a paired device whatever comes after
// it, and every datagram is read on the responder's own thread, never on the
// thread that started the LAN side.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "core/thread.h"
#include "fixture.h"
#include "tether/lan/discovery.h"
#include "tether/lan/lan_side.h"
#include "tether/lan/mdns/memory_transport.h"
#include "tether/lan/mdns/responder.h"
#include "tether/mod/threads.h"
#include "tether/tether_parts.h"

namespace quillon::tether {
namespace {

using namespace std::chrono_literals;
using mdns::DnsMessage;
using mdns::Endpoint;
using mdns::Ipv4;
using mdns::Record;

constexpr char kType[] = "_zorva._tcp.local.";

std::string made_up_key_id(int i) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "f%015d", i);
  return buf;
}

// The announcement a device with that key id at `address` sends.
std::string announcement(const std::string& key_id, Ipv4 address) {
  auto rec = [](uint16_t type, std::string name) {
    Record r;
    r.type = type;
    r.name = std::move(name);
    r.ttl = 120;
    r.cache_flush = type != mdns::kTypePtr;
    return r;
  };
  const std::string full = "zorva-" + key_id + "." + kType;
  Record ptr = rec(mdns::kTypePtr, kType);
  ptr.target = full;
  Record srv = rec(mdns::kTypeSrv, full);
  srv.port = 4000;
  srv.target = "zorva-" + key_id + ".local.";
  Record txt = rec(mdns::kTypeTxt, full);
  txt.txt = {"fp=" + key_id};
  Record a = rec(mdns::kTypeA, srv.target);
  a.address = address;
  DnsMessage m;
  m.response = true;
  m.answers = {ptr, srv, txt, a};
  return *mdns::dns_encode(m);
}

// The LAN side's transport: the in-memory network, noting which threads
// read datagrams off it.
class WatchedTransport final : public mdns::DatagramTransport {
 public:
  explicit WatchedTransport(std::shared_ptr<mdns::MemoryTransport> t) : t_(std::move(t)) {}
  core::Status send(std::string_view b, const std::optional<Endpoint>& to) override { return t_->send(b, to); }
  std::optional<mdns::Datagram> receive(std::chrono::milliseconds wait) override {
    auto d = t_->receive(wait);
    if (d) {
      std::lock_guard g(mu_);
      readers_.insert(std::this_thread::get_id());
      names_.insert(core::current_thread_name());
    }
    return d;
  }
  std::vector<Ipv4> interface_addresses() override { return t_->interface_addresses(); }
  void close() override { t_->close(); }

  std::set<std::thread::id> readers() {
    std::lock_guard g(mu_);
    return readers_;
  }
  std::set<std::string> names() {
    std::lock_guard g(mu_);
    return names_;
  }

 private:
  std::shared_ptr<mdns::MemoryTransport> t_;
  std::mutex mu_;
  std::set<std::thread::id> readers_;
  std::set<std::string> names_;
};

class LanFlood : public test::TetherFiles {
 protected:
  void SetUp() override {
    TetherFiles::SetUp();
    TetherParts p;
    p.lan_start = [this](const SessionKeysPtr& keys, uint64_t generation) {
      LanSeams seams;
      seams.open_transport = [this]() -> core::Result<std::unique_ptr<mdns::DatagramTransport>> {
        auto t = std::make_unique<WatchedTransport>(net_->attach({10, 0, 0, 1}));
        watched_ = t.get();
        return std::unique_ptr<mdns::DatagramTransport>(std::move(t));
      };
      seams.local_ipv4 = [] { return std::optional<std::string>("10.0.0.1"); };
      return tether_lan_start(keys, generation, seams);
    };
    tether_parts_set(p);
  }
  void TearDown() override {
    tether_shutdown();
    tether_work_threads().wait_idle();
    tether_parts_set({});
    TetherFiles::TearDown();
  }

  std::shared_ptr<mdns::MemoryNetwork> net_ = std::make_shared<mdns::MemoryNetwork>();
  WatchedTransport* watched_ = nullptr;
};

bool eventually(const std::function<bool()>& pred, std::chrono::seconds limit = 120s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

TEST_F(LanFlood, ThousandsOfMadeUpDevicesLeaveTheNewestFewHundredReadOffTheStartingThread) {
  auto kp = noise::dh_generate();
  ASSERT_TRUE(kp.ok()) << kp.error();
  auto keys = std::make_shared<SessionKeyPair>();
  keys->keys = *kp;
  ASSERT_TRUE(lan_side_start(keys).ok());
  ASSERT_NE(watched_, nullptr);

  constexpr int kDevices = 3000;
  for (int i = 0; i < kDevices; ++i) {
    const Ipv4 from{10, 1, static_cast<uint8_t>(i / 250), static_cast<uint8_t>(i % 250 + 1)};
    net_->send_from({from, mdns::kMdnsPort}, announcement(made_up_key_id(i), from));
  }
  const std::string last = made_up_key_id(kDevices - 1);
  ASSERT_TRUE(eventually([&] { return lan_sighting(last).has_value(); })) << log();

  std::set<std::string> held;
  {
    auto& t = lan_peer_table();
    std::lock_guard g(t.mu);
    for (const auto& [key_id, s] : t.entries) held.insert(key_id);
  }
  std::set<std::string> newest;
  for (int i = kDevices - static_cast<int>(kMaxUnpairedSightings); i < kDevices; ++i) newest.insert(made_up_key_id(i));
  EXPECT_EQ(held, newest);
  EXPECT_NE(log().find("LAN table full: over 256 unpaired devices on the network"), std::string::npos) << log();

  const auto readers = watched_->readers();
  EXPECT_FALSE(readers.empty());
  EXPECT_FALSE(readers.count(std::this_thread::get_id())) << "the starting thread parses nothing";
  EXPECT_EQ(watched_->names(), std::set<std::string>{mdns::kDaemonThreadName});
}

TEST(LanTableCap, APairedDeviceStaysAndTheUnpairedFirstSeenGoFirst) {
  const auto t0 = core::SteadyTime{} + 1h;
  LanSightings entries;
  auto seen = [&](const std::string& key_id, int second) {
    LanSighting s;
    s.first_seen = t0 + std::chrono::seconds(second);
    entries[key_id] = s;
  };
  seen("paired", 0);  // the oldest of all
  for (int i = 1; i <= static_cast<int>(kMaxUnpairedSightings); ++i) seen(made_up_key_id(i), i);
  const std::set<std::string> paired{"paired"};
  EXPECT_EQ(lan_sightings_cap(entries, made_up_key_id(256), paired), 0u) << "at the cap, nothing goes";

  // A newcomer seen at the same time as the oldest unpaired one still stays.
  seen("newcomer", 1);
  EXPECT_EQ(lan_sightings_cap(entries, "newcomer", paired), 1u);
  EXPECT_TRUE(entries.count("paired"));
  EXPECT_TRUE(entries.count("newcomer"));
  EXPECT_FALSE(entries.count(made_up_key_id(1)));
  EXPECT_EQ(entries.size(), kMaxUnpairedSightings + 1);

  // Without the pairing it is one more unpaired device, and the oldest.
  EXPECT_EQ(lan_sightings_cap(entries, "newcomer", {}), 1u);
  EXPECT_FALSE(entries.count("paired"));
}

}  // namespace
}  // namespace quillon::tether

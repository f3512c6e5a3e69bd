// The multicast DNS responder: its messages (names compressed, the four
// record types, hostile names refused) and, over the in-memory network on a
// manual clock, the probe, the announcements, answers to a browse, a
// conflict, the goodbye, the expiry of a peer that vanished silently, and
// floods of made-up announcements (one sender's cut to its rate, many
// senders' to the newest the cache holds).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>

#include "core/clock.h"
#include "tether/lan/mdns/dns_message.h"
#include "tether/lan/mdns/memory_transport.h"
#include "tether/lan/mdns/responder.h"
#include "tether/lan/mdns/source_limit.h"

namespace quillon::tether::mdns {
namespace {

using namespace std::chrono_literals;

constexpr char kType[] = "_zorva._tcp.local.";

Record record(uint16_t type, std::string name) {
  Record r;
  r.type = type;
  r.name = std::move(name);
  r.ttl = 120;
  return r;
}

TEST(MdnsMessage, RecordsRoundTripWithNamesCompressed) {
  DnsMessage m;
  m.response = true;
  Record ptr = record(kTypePtr, kType);
  ptr.target = std::string("zorva-0011223344556677.") + kType;
  Record srv = record(kTypeSrv, ptr.target);
  srv.cache_flush = true;
  srv.port = 50311;
  srv.target = "zorva-0011223344556677.local.";
  Record txt = record(kTypeTxt, ptr.target);
  txt.txt = {"fp=0011223344556677"};
  Record a = record(kTypeA, srv.target);
  a.address = {192, 168, 1, 20};
  m.answers = {ptr};
  m.additionals = {srv, txt, a};
  auto bytes = dns_encode(m);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  // "_zorva._tcp.local." is written once; the later names point back to it.
  EXPECT_EQ(bytes->find("_zorva"), bytes->rfind("_zorva"));
  // The label starts the instance and the host name, each written once.
  size_t labels = 0;
  for (size_t at = bytes->find("zorva-0011"); at != std::string::npos; at = bytes->find("zorva-0011", at + 1)) ++labels;
  EXPECT_EQ(labels, 2u);
  auto back = dns_decode(*bytes);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(back->response);
  ASSERT_EQ(back->answers.size(), 1u);
  ASSERT_EQ(back->additionals.size(), 3u);
  EXPECT_TRUE(back->answers[0].same_data(ptr));
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(back->additionals[i].same_data(m.additionals[i])) << i;
  EXPECT_TRUE(back->additionals[0].cache_flush);
  EXPECT_EQ(back->additionals[0].port, 50311);
  EXPECT_EQ(txt_value(back->additionals[1].txt, "FP"), "0011223344556677");
  EXPECT_EQ(ipv4_text(back->additionals[2].address), "192.168.1.20");
  // Header: response flags, one answer, three additionals.
  EXPECT_EQ(bytes->substr(0, 12), std::string("\0\0\x84\0\0\0\0\x01\0\0\0\x03", 12));
  EXPECT_TRUE(names_equal("_Zorva._TCP.local.", kType));
}

TEST(MdnsMessage, HostileOrBrokenPacketsAreRefused) {
  const std::string header("\0\0\0\0\0\x01\0\0\0\0\0\0", 12);  // one question
  struct Case {
    std::string packet;
    std::string error;
  };
  const Case cases[] = {
      {std::string("\0\0\0", 3), "short header"},
      {header + std::string("\xc0\x0c\0\x0c\0\x01", 6), "name pointer does not point back"},  // points at itself
      {header + std::string("\x05" "ab", 3), "truncated name"},
      {header + std::string("\x40" "a\0\0\x0c\0\x01", 7), "bad label type"},
      {header + std::string("\x01" "a\0\0\x0c", 5), "truncated question"},
  };
  for (const auto& c : cases) {
    auto r = dns_decode(c.packet);
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  // An A record whose data is not 4 bytes.
  std::string bad_a("\0\0\x84\0\0\0\0\x01\0\0\0\0" "\x01" "h\0" "\0\x01\0\x01" "\0\0\0\x78" "\0\x03" "abc", 29);
  EXPECT_EQ(dns_decode(bad_a).error(), "A record of 3 bytes");
  DnsMessage long_label;
  long_label.questions.push_back({std::string(64, 'x') + ".local.", kTypeA, false});
  EXPECT_FALSE(dns_encode(long_label).ok());
}

// An unsolicited announcement of instance "zorva-<id>" at `address`.
std::string announcement(const std::string& id, Ipv4 address) {
  DnsMessage m;
  m.response = true;
  Record ptr = record(kTypePtr, kType);
  ptr.ttl = 4500;
  ptr.target = "zorva-" + id + "." + kType;
  Record srv = record(kTypeSrv, ptr.target);
  srv.cache_flush = true;
  srv.port = 4000;
  srv.target = "zorva-" + id + ".local.";
  Record txt = record(kTypeTxt, ptr.target);
  txt.cache_flush = true;
  txt.ttl = 4500;
  txt.txt = {"fp=" + id};
  Record a = record(kTypeA, srv.target);
  a.cache_flush = true;
  a.address = address;
  m.answers = {ptr, srv, txt, a};
  return *dns_encode(m);
}

std::string made_up_id(int i) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "f%015d", i);
  return buf;
}

// The instances a browse holds resolved now, by instance name.
std::set<std::string> resolved_now(BrowseChannel& channel, std::set<std::string>& held) {
  while (auto e = channel.try_next()) {
    if (e->kind == BrowseEvent::Kind::Resolved) held.insert(e->info.instance);
    else held.erase(e->info.instance);
  }
  return held;
}

class MdnsNetwork : public ::testing::Test {
 protected:
  std::unique_ptr<MdnsDaemon> daemon(Ipv4 address, std::shared_ptr<MemoryTransport>* keep = nullptr) {
    auto t = net_->attach(address);
    if (keep) *keep = t;
    struct Shared final : DatagramTransport {
      std::shared_ptr<MemoryTransport> t;
      core::Status send(std::string_view b, const std::optional<Endpoint>& to) override { return t->send(b, to); }
      std::optional<Datagram> receive(std::chrono::milliseconds w) override { return t->receive(w); }
      std::vector<Ipv4> interface_addresses() override { return t->interface_addresses(); }
      void close() override { t->close(); }
    };
    auto shared = std::make_unique<Shared>();
    shared->t = t;
    auto d = std::make_unique<MdnsDaemon>(std::move(shared), MdnsDaemon::Options{&clock_, false});
    daemons_.push_back(d.get());
    return d;
  }
  void pump() {
    for (int round = 0; round < 4; ++round)
      for (auto* d : daemons_) d->poll();
  }
  // Moves time on in steps, letting every daemon run at each.
  void advance(std::chrono::milliseconds total, std::chrono::milliseconds step = 250ms) {
    for (auto t = 0ms; t < total; t += step) {
      clock_.advance(step);
      pump();
    }
  }
  static ServiceInfo service(const std::string& id, uint16_t port) {
    ServiceInfo s;
    s.type = kType;
    s.instance = "zorva-" + id;
    s.host = s.instance + ".local.";
    s.port = port;
    s.properties = {{"fp", id}};
    return s;
  }
  size_t count_sent(const std::function<bool(const DnsMessage&)>& pred) {
    size_t n = 0;
    for (const auto& m : net_->sent())
      if (pred(m)) ++n;
    return n;
  }

  core::ManualClock clock_;
  std::shared_ptr<MemoryNetwork> net_ = std::make_shared<MemoryNetwork>();
  std::vector<MdnsDaemon*> daemons_;
};

TEST_F(MdnsNetwork, ProbesThenAnnouncesAndABrowserResolvesAndLosesIt) {
  auto a = daemon({10, 0, 0, 1});
  auto b = daemon({10, 0, 0, 2});
  ASSERT_TRUE(a->register_service(service("aaaa", 4000)).ok());
  const std::string full = std::string("zorva-aaaa.") + kType;
  auto probes = [&] {
    return count_sent([&](const DnsMessage& m) { return !m.response && !m.authorities.empty(); });
  };
  auto announcements = [&] {
    return count_sent([&](const DnsMessage& m) { return m.response && !m.answers.empty() && m.answers[0].ttl > 0 && m.questions.empty(); });
  };
  pump();
  EXPECT_EQ(probes(), 1u);
  EXPECT_FALSE(a->announced(full));
  advance(500ms);
  EXPECT_EQ(probes(), 3u);
  EXPECT_EQ(announcements(), 0u) << "nothing is announced before the last probe's wait";
  advance(250ms);
  EXPECT_TRUE(a->announced(full));
  EXPECT_EQ(announcements(), 1u);
  advance(1000ms);
  EXPECT_EQ(announcements(), 2u);
  advance(5000ms);
  EXPECT_EQ(announcements(), 2u) << "two announcements, then only answers";

  // A browser started later asks and gets the whole service.
  auto channel = b->browse(kType);
  pump();
  auto ev = channel->try_next();
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->kind, BrowseEvent::Kind::Resolved);
  EXPECT_EQ(ev->info.instance, "zorva-aaaa");
  EXPECT_EQ(ev->info.port, 4000);
  EXPECT_EQ(ev->info.property("fp"), "aaaa");
  ASSERT_EQ(ev->info.addresses.size(), 1u);
  EXPECT_EQ(ipv4_text(ev->info.addresses[0]), "10.0.0.1") << "automatic addresses: the interface's";
  // Repeated queries change nothing, so nothing more is yielded.
  advance(10s, 1s);
  EXPECT_FALSE(channel->try_next().has_value());

  // The goodbye removes it at once.
  ASSERT_TRUE(a->unregister(full).ok());
  pump();
  ev = channel->try_next();
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->kind, BrowseEvent::Kind::Removed);
  EXPECT_EQ(ev->full_name, full);
  EXPECT_FALSE(a->unregister(full).ok());
}

TEST_F(MdnsNetwork, APeerThatVanishesExpiresWithItsHostRecords) {
  std::shared_ptr<MemoryTransport> wire_a;
  auto a = daemon({10, 0, 0, 1}, &wire_a);
  auto b = daemon({10, 0, 0, 2});
  auto s = service("aaaa", 4000);
  s.addresses = {{192, 168, 7, 7}};
  ASSERT_TRUE(a->register_service(s).ok());
  advance(2s);
  auto channel = b->browse(kType);
  pump();
  auto ev = channel->try_next();
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ipv4_text(ev->info.addresses.at(0)), "192.168.7.7") << "a fixed address is advertised as given";
  wire_a->set_cut(true);
  advance(119s, 1s);
  EXPECT_FALSE(channel->try_next().has_value()) << "still within the 120 s of its last answer";
  advance(3s, 1s);
  ev = channel->try_next();
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->kind, BrowseEvent::Kind::Removed);
  EXPECT_EQ(ev->info.instance, "zorva-aaaa");
}

TEST_F(MdnsNetwork, ANameClaimedWithOtherDataIsNotAnnounced) {
  auto owner = daemon({10, 0, 0, 1});
  auto late = daemon({10, 0, 0, 2});
  ASSERT_TRUE(owner->register_service(service("aaaa", 4000)).ok());
  advance(2s);
  const std::string full = std::string("zorva-aaaa.") + kType;
  ASSERT_TRUE(owner->announced(full));
  ASSERT_TRUE(late->register_service(service("aaaa", 5000)).ok());
  advance(5s);
  EXPECT_FALSE(late->announced(full)) << "the owner answers every probe with its own port";
  EXPECT_TRUE(owner->announced(full));
  // Once the owner says goodbye, the late one gets the name.
  ASSERT_TRUE(owner->unregister(full).ok());
  advance(5s);
  EXPECT_TRUE(late->announced(full));
}

TEST_F(MdnsNetwork, AnswersLeaveOutWhatTheQuerierAlreadyKnows) {
  auto a = daemon({10, 0, 0, 1});
  auto q = daemon({10, 0, 0, 2});
  ASSERT_TRUE(a->register_service(service("aaaa", 4000)).ok());
  advance(2s);
  auto raw = net_->attach({10, 0, 0, 9});
  auto answers_to_ptr = [&] {
    return count_sent([](const DnsMessage& m) {
      return m.response && !m.answers.empty() && m.answers[0].type == kTypePtr && m.answers[0].ttl > 0;
    });
  };
  const size_t before = answers_to_ptr();
  DnsMessage query;
  query.questions.push_back({kType, kTypePtr, false});
  ASSERT_TRUE(raw->send(*dns_encode(query), std::nullopt).ok());
  pump();
  EXPECT_EQ(answers_to_ptr(), before + 1);
  Record known = record(kTypePtr, kType);
  known.target = std::string("zorva-aaaa.") + kType;
  known.ttl = 4000;
  query.answers.push_back(known);
  ASSERT_TRUE(raw->send(*dns_encode(query), std::nullopt).ok());
  pump();
  EXPECT_EQ(answers_to_ptr(), before + 1) << "a known answer with most of its TTL left is not repeated";
}

TEST_F(MdnsNetwork, ASendersFloodIsReadOnlyAtItsRateAndCrowdsOutNobody) {
  auto a = daemon({10, 0, 0, 1});
  auto b = daemon({10, 0, 0, 2});
  ASSERT_TRUE(a->register_service(service("aaaa", 4000)).ok());
  auto channel = b->browse(kType);
  advance(3s);
  std::set<std::string> held;
  ASSERT_EQ(resolved_now(*channel, held), std::set<std::string>{"zorva-aaaa"});

  const Endpoint flooder{{10, 0, 0, 66}, kMdnsPort};
  int sent = 0;
  auto flood = [&](int n) {
    for (int i = 0; i < n; ++i, ++sent) net_->send_from(flooder, announcement(made_up_id(sent), flooder.address));
    pump();
  };
  auto made_up = [&] {
    resolved_now(*channel, held);
    return std::count_if(held.begin(), held.end(), [](const std::string& n) { return n.starts_with("zorva-f"); });
  };
  flood(1000);
  EXPECT_EQ(made_up(), static_cast<long>(kSourceBurst)) << "a full bucket, then nothing";
  advance(1s, 1s);
  flood(1000);
  EXPECT_EQ(made_up(), static_cast<long>(kSourceBurst + kSourcePerSecond)) << "one more second's worth";

  // Meanwhile other senders are read as before.
  auto c = daemon({10, 0, 0, 3});
  ASSERT_TRUE(c->register_service(service("cccc", 4001)).ok());
  flood(1000);
  advance(3s);
  resolved_now(*channel, held);
  EXPECT_TRUE(held.count("zorva-aaaa"));
  EXPECT_TRUE(held.count("zorva-cccc"));
}

TEST_F(MdnsNetwork, AFloodFromThousandsOfSendersLeavesTheNewestInstancesOnly) {
  auto b = daemon({10, 0, 0, 2});
  auto channel = b->browse(kType);
  pump();
  constexpr int kSenders = 3000;
  for (int i = 0; i < kSenders; ++i) {
    const Ipv4 from{10, 1, static_cast<uint8_t>(i / 250), static_cast<uint8_t>(i % 250 + 1)};
    net_->send_from({from, kMdnsPort}, announcement(made_up_id(i), from));
    if (i % 100 == 99) pump();
  }
  pump();
  EXPECT_EQ(b->cached_records(), kMaxCachedRecords);
  std::set<std::string> held, newest;
  for (int i = kSenders - static_cast<int>(kMaxCachedRecords / 4); i < kSenders; ++i)
    newest.insert("zorva-" + made_up_id(i));
  EXPECT_EQ(resolved_now(*channel, held), newest) << "four records an instance; the oldest went first";
}

}  // namespace
}  // namespace quillon::tether::mdns

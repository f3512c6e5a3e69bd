// An in-process multicast DNS responder and browser (RFC 6762 and 6763, the
// part service discovery needs), over a datagram seam (transport.h).
//
// Registering a service publishes four kinds of record:
//   PTR  <type> -> <instance>.<type>                          TTL 4500 s
//   SRV  <instance>.<type> -> port, host                      TTL 120 s
//   TXT  <instance>.<type> -> "key=value" properties          TTL 4500 s
//   A    <host> -> each address (automatic mode: every
//        address of the transport's interfaces)               TTL 120 s
// First it probes: three queries for its names 250 ms apart, carrying its
// records in the authority section; a response that claims one of its names
// with other data is a conflict, after which it waits 1 s and probes again.
// Then it announces all records twice, 1 s apart, and from then on answers
// queries for them (multicast, or unicast to a querier not on port 5353),
// leaving out answers the querier already lists with at least half their
// TTL. Unregistering sends the records once more with TTL 0 (goodbye).
//
// Browsing a type sends PTR queries at once, then after 1, 2, 4 ... s (at
// most every 60 s); it keeps what it hears with the records' TTLs, asks for
// a seen instance's SRV, TXT and A records until it has them, and yields
// "resolved" when an instance is complete or its data changed, and
// "removed" when its PTR or SRV record is withdrawn (TTL 0) or expires.
//
// What it hears is bounded, since anyone on the network can send it
// anything: a sender's datagrams beyond its rate (source_limit.h) are
// dropped unread; the cache keeps at most kMaxCachedRecords records, the one
// heard from longest ago going first when a new one comes (its instance is
// then "removed" until it is heard again); the questions for incomplete
// instances go out together, kMaxQuestionsPerQuery to a packet.
//
// Time comes from the clock handed in. Without a thread of its own the
// daemon does nothing until poll() is called (tests drive it with a manual
// clock); with one, the thread "tether-mdns" polls until shutdown, so every
// datagram is read and parsed there. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "core/thread.h"
#include "tether/lan/mdns/dns_message.h"
#include "tether/lan/mdns/source_limit.h"
#include "tether/lan/mdns/transport.h"

namespace quillon::tether::mdns {

inline constexpr uint32_t kHostTtl = 120;
inline constexpr uint32_t kOtherTtl = 4500;
inline constexpr std::chrono::milliseconds kProbeInterval{250};
inline constexpr std::chrono::milliseconds kAnnounceInterval{1000};
inline constexpr std::chrono::milliseconds kConflictPause{1000};
inline constexpr std::chrono::seconds kBrowseFirstInterval{1};
inline constexpr std::chrono::seconds kBrowseMaxInterval{60};
inline constexpr std::chrono::milliseconds kPollWait{250};
// About 500 instances of four records each.
inline constexpr size_t kMaxCachedRecords = 2048;
inline constexpr size_t kMaxQuestionsPerQuery = 32;
// Datagrams read by one poll before the timers run.
inline constexpr size_t kMaxDatagramsPerPoll = 256;
inline constexpr char kDaemonThreadName[] = "tether-mdns";

// A service as registered and as a browse resolves it.
struct ServiceInfo {
  std::string type;      // "_zorva._tcp.local."
  std::string instance;  // "zorva-<key id>"
  std::string host;      // "zorva-<key id>.local."
  std::vector<Ipv4> addresses;  // empty when registering: automatic addresses
  uint16_t port = 0;
  std::vector<std::pair<std::string, std::string>> properties;

  std::string full_name() const;  // "<instance>.<type>"
  std::optional<std::string> property(std::string_view key) const;
};

struct BrowseEvent {
  enum class Kind { Resolved, Removed } kind = Kind::Resolved;
  ServiceInfo info;  // Removed: type, instance and full name only
  std::string full_name;
};

// The events of one browse, oldest first. Waits use the daemon's clock.
class BrowseChannel {
 public:
  explicit BrowseChannel(core::Clock& clock) : clock_(clock) {}
  std::optional<BrowseEvent> next(std::chrono::milliseconds wait);
  std::optional<BrowseEvent> try_next() { return next(std::chrono::milliseconds(0)); }
  void push(BrowseEvent e);
  void close();

 private:
  core::Clock& clock_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<BrowseEvent> events_;
  bool closed_ = false;
};

class MdnsDaemon {
 public:
  struct Options {
    core::Clock* clock = nullptr;  // the process-wide clock when null
    bool own_thread = true;
  };
  MdnsDaemon(std::unique_ptr<DatagramTransport> transport, Options options);
  ~MdnsDaemon();
  // With its own thread: whether that thread started (the system's reason
  // when not; the daemon then does nothing until poll() is called).
  core::Status started() const;
  MdnsDaemon(const MdnsDaemon&) = delete;
  MdnsDaemon& operator=(const MdnsDaemon&) = delete;

  core::Status register_service(ServiceInfo info);
  // Goodbye for the service of that full name; an unknown name is an error.
  core::Status unregister(const std::string& full_name);
  std::shared_ptr<BrowseChannel> browse(const std::string& type);
  // Goodbyes for every registered service, then the thread ends and the
  // transport closes. Also done by the destructor.
  void shutdown();

  // Handles what arrived (waiting up to `wait` for the first datagram), then
  // runs what is due. The daemon's thread calls it; tests call it directly.
  void poll(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  // Whether the service finished probing and announcing began.
  bool announced(const std::string& full_name);
  // How many records the cache holds now.
  size_t cached_records();

 private:
  struct Registration;
  struct Browse;
  struct CacheEntry {
    Record record;
    core::SteadyTime expires;
    uint64_t heard = 0;  // when last heard, in the order of hearing
  };

  core::Clock& clock() const { return *clock_; }
  std::vector<Record> records_of(const Registration& r, uint32_t ttl_scale);
  void send(const DnsMessage& m, const std::optional<Endpoint>& to = std::nullopt);
  void handle(const Datagram& d);
  void handle_query(const DnsMessage& m, const Endpoint& from);
  void handle_response(const DnsMessage& m);
  void run_timers();
  void send_probe(Registration& r);
  void browse_query(Browse& b);
  void resolve_pass(Browse& b);
  void expire_cache();
  void cap_cache();
  void send_questions(std::vector<Question> questions);

  std::unique_ptr<DatagramTransport> transport_;
  core::Clock* clock_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Registration>> registrations_;
  std::vector<std::unique_ptr<Browse>> browses_;
  std::vector<CacheEntry> cache_;  // in the order first heard
  uint64_t heard_ = 0;
  // Whether the cache gained or lost a record since the browses last looked.
  bool cache_changed_ = false;
  core::SteadyTime last_resolve_{};
  SourceLimiter limiter_;
  bool stopped_ = false;
  core::NamedThread thread_;
  std::string thread_error_;
};

}  // namespace quillon::tether::mdns

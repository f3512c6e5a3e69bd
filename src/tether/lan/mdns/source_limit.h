// How many datagrams the responder reads from one sender: a token bucket per
// source IPv4 address, full at first, one token per datagram, refilled at a
// steady rate. What a sender sends beyond its bucket is dropped before it is
// parsed, so a host flooding the network with made-up announcements costs
// little and crowds out nobody else's. The buckets themselves are capped:
// past the cap, buckets that are full again (idle senders) go first, then the
// one heard from longest ago.
//
// Time comes from the caller. Not locked: the responder calls it under its own.
#pragma once

#include <cstddef>
#include <map>

#include "core/clock.h"
#include "tether/lan/mdns/dns_message.h"

namespace quillon::tether::mdns {

// A device starting up sends about ten datagrams in its first seconds (three
// probes, two announcements, queries and answers) and a few a minute after.
inline constexpr double kSourceBurst = 64;
inline constexpr double kSourcePerSecond = 16;
inline constexpr size_t kMaxSources = 1024;

class SourceLimiter {
 public:
  struct Limits {
    double burst = kSourceBurst;
    double per_second = kSourcePerSecond;
    size_t max_sources = kMaxSources;
  };
  SourceLimiter() = default;
  explicit SourceLimiter(Limits limits) : limits_(limits) {}

  // Whether a datagram from `source` arriving at `now` may be read.
  bool admit(const Ipv4& source, core::SteadyTime now);
  size_t sources() const { return buckets_.size(); }

 private:
  struct Bucket {
    double tokens = 0;
    core::SteadyTime at{};  // when tokens was last brought up to date
  };
  double refilled(const Bucket& b, core::SteadyTime now) const;
  void make_room(core::SteadyTime now);

  Limits limits_;
  std::map<Ipv4, Bucket> buckets_;
};

}  // namespace quillon::tether::mdns

// The DNS message as multicast DNS uses it (RFC 1035 layout, RFC 6762
// rules): a header, questions and three sections of resource records, of the
// four types service discovery needs (PTR, SRV, TXT, A; ANY in questions).
//
//   header     id u16, flags u16 (0x8400 for an authoritative response, 0 for
//              a query), four u16 counts: questions, answers, authorities,
//              additionals
//   question   name, type u16, class u16 (top bit: unicast response wanted)
//   record     name, type u16, class u16 (top bit: cache flush), ttl u32,
//              rdlength u16, rdata
//   rdata      PTR: a name; SRV: priority u16, weight u16, port u16, target
//              name; TXT: length-prefixed strings "key=value"; A: 4 bytes
//   name       labels of at most 63 bytes, each length-prefixed, ending with
//              a 0 byte or with a pointer (two bytes 0b11 + 14-bit offset) to
//              an earlier occurrence of the rest of the name
//
// Names are dotted text ending in "." ("_zorva._tcp.local."); a dot inside a
// label is written "\.". Names compare without ASCII letter case. Encoding
// compresses every name suffix seen before; decoding follows only pointers
// that go backwards, so a message cannot loop. Records of other types are
// skipped when decoding. Pure functions, any thread.
#pragma once

#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quillon::tether::mdns {

enum RrType : uint16_t { kTypeA = 1, kTypePtr = 12, kTypeTxt = 16, kTypeSrv = 33, kTypeAny = 255 };

using Ipv4 = std::array<uint8_t, 4>;

struct Question {
  std::string name;
  uint16_t type = kTypeAny;
  bool unicast_response = false;
  bool operator==(const Question&) const = default;
};

struct Record {
  std::string name;
  uint16_t type = kTypeA;
  bool cache_flush = false;
  uint32_t ttl = 0;
  // PTR: the instance's full name; SRV: the host name.
  std::string target;
  uint16_t priority = 0, weight = 0, port = 0;  // SRV
  std::vector<std::string> txt;                 // TXT strings, "key=value"
  Ipv4 address{};                               // A

  // Same name (any case), type and data: the TTL and the flush bit aside.
  bool same_data(const Record& o) const;
};

struct DnsMessage {
  uint16_t id = 0;
  bool response = false;
  std::vector<Question> questions;
  std::vector<Record> answers, authorities, additionals;
};

bool names_equal(std::string_view a, std::string_view b);
std::string ipv4_text(const Ipv4& a);

core::Result<std::string> dns_encode(const DnsMessage& m);
core::Result<DnsMessage> dns_decode(std::string_view bytes);

// The value of `key` among TXT strings "key=value" (the first match, key
// compared without case); none when absent.
std::optional<std::string> txt_value(const std::vector<std::string>& txt, std::string_view key);

}  // namespace quillon::tether::mdns

// Scripted smart cards behind the PC/SC seam: readers with a card each that
// answers SELECT and GET SERIAL, and other commands from a handler or a queue
// of replies. Records every APDU sent and every disconnection.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host/pcsc_seam.h"

namespace quillon::vault::testing {

using namespace platform::host;
using Bytes = std::vector<uint8_t>;

struct FakeCard {
  uint32_t serial = 0;
  bool selects = true;
  size_t serial_length = 4;
  bool always_busy = false;
  // Answers any other command first when set (empty: not handled).
  std::function<Bytes(const Bytes&)> handler;
  // Replies to any other command, in order.
  std::deque<Bytes> replies;
};

inline FakeCard card_with(uint32_t serial, bool selects = true, size_t serial_length = 4, bool always_busy = false) {
  FakeCard c;
  c.serial = serial;
  c.selects = selects;
  c.serial_length = serial_length;
  c.always_busy = always_busy;
  return c;
}

class FakePcsc : public PcscApi {
 public:
  std::vector<std::pair<std::string, FakeCard>> readers;
  std::vector<Bytes> sent;                  // every APDU, in order
  std::map<PcscHandle, uint32_t> dropped;  // handle -> disposition
  int live_contexts = 0;

  PcscCode establish_context(uint32_t, PcscContext& out) override {
    ++live_contexts;
    out = 1;
    return kScardSuccess;
  }
  PcscCode release_context(PcscContext) override {
    --live_contexts;
    return kScardSuccess;
  }
  PcscCode list_readers(PcscContext, char* buffer, uint32_t& length) override {
    if (readers.empty()) return kScardNoReadersAvailable;
    std::string multi;
    for (auto& [name, card] : readers) multi += name + '\0';
    multi += '\0';
    if (buffer) std::copy(multi.begin(), multi.end(), buffer);
    length = static_cast<uint32_t>(multi.size());
    return kScardSuccess;
  }
  PcscCode connect(PcscContext, const std::string& reader, uint32_t, uint32_t, PcscHandle& out,
                   uint32_t& protocol) override {
    for (size_t i = 0; i < readers.size(); ++i) {
      if (readers[i].first != reader) continue;
      if (readers[i].second.always_busy) return kScardSharingViolation;
      out = i + 1;
      protocol = kScardProtocolT1;
      return kScardSuccess;
    }
    return 0x80100009;
  }
  PcscCode disconnect(PcscHandle card, uint32_t disposition) override {
    dropped[card] = disposition;
    return kScardSuccess;
  }
  PcscCode begin_transaction(PcscHandle) override { return kScardSuccess; }
  PcscCode end_transaction(PcscHandle, uint32_t) override { return kScardSuccess; }
  PcscCode transmit(PcscHandle h, uint32_t, std::span<const uint8_t> send, Bytes& received) override {
    sent.emplace_back(send.begin(), send.end());
    FakeCard& card = readers[h - 1].second;
    if (send[1] == 0xA4) {
      received = card.selects ? Bytes{0x90, 0x00} : Bytes{0x6A, 0x82};
    } else if (send[1] == 0xF8) {
      received.clear();
      for (size_t i = 0; i < card.serial_length; ++i)
        received.push_back(static_cast<uint8_t>(card.serial >> (8 * (3 - i))));
      received.insert(received.end(), {0x90, 0x00});
    } else if (Bytes r = card.handler ? card.handler(Bytes(send.begin(), send.end())) : Bytes{}; !r.empty()) {
      received = r;
    } else if (card.replies.empty()) {
      received = {0x6D, 0x00};
    } else {
      received = card.replies.front();
      card.replies.pop_front();
    }
    return kScardSuccess;
  }
};

}  // namespace quillon::vault::testing

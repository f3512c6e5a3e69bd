#include "tether/files/message.h"

#include "core/utf8.h"

namespace quillon::tether {

namespace {

void put_u64(std::string& out, uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

uint64_t get_u64(std::string_view b, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

core::Error malformed(const std::string& detail) { return core::err("malformed frame: " + detail); }

}  // namespace

core::Status tether_message_encode_append(const TetherMessage& m, std::string& out) {
  if (auto* ping = std::get_if<PingMsg>(&m)) {
    out.push_back(1);
    put_u64(out, ping->seq);
  } else if (auto* pong = std::get_if<PongMsg>(&m)) {
    out.push_back(2);
    put_u64(out, pong->seq);
  } else if (auto* text = std::get_if<TextMsg>(&m)) {
    if (text->text.size() > kMaxTextBytes) return core::err(kFrameTooLarge);
    out.push_back(3);
    out += text->text;
  } else if (auto* offer = std::get_if<OfferMsg>(&m)) {
    if (offer->name.size() > kMaxOfferNameBytes) return core::err(kFrameTooLarge);
    out.push_back(4);
    put_u64(out, offer->id);
    put_u64(out, offer->size);
    out.push_back(static_cast<char>(offer->flags));
    out += offer->name;
  } else if (auto* chunk = std::get_if<ChunkMsg>(&m)) {
    if (chunk->data.size() > kMaxChunkBytes) return core::err(kFrameTooLarge);
    out.push_back(5);
    put_u64(out, chunk->id);
    out += chunk->data;
  } else if (auto* done = std::get_if<DoneMsg>(&m)) {
    out.push_back(6);
    put_u64(out, done->id);
    out.append(reinterpret_cast<const char*>(done->digest.data()), done->digest.size());
  } else if (auto* result = std::get_if<ResultMsg>(&m)) {
    out.push_back(7);
    put_u64(out, result->id);
    out.push_back(static_cast<char>(result->status));
  } else if (auto* cancel = std::get_if<CancelMsg>(&m)) {
    out.push_back(8);
    put_u64(out, cancel->id);
  }
  return core::ok_status();
}

core::Result<std::string> tether_message_encode(const TetherMessage& m) {
  std::string out;
  if (auto st = tether_message_encode_append(m, out); !st) return core::err(st.error());
  return out;
}

core::Result<TetherMessage> tether_message_decode(std::string_view b) {
  if (b.empty()) return malformed("empty");
  const uint8_t type = static_cast<uint8_t>(b[0]);
  const size_t n = b.size();
  switch (type) {
    case 1:
    case 2:
    case 8: {
      if (n != 9) return malformed("bad seq length");
      const uint64_t v = get_u64(b, 1);
      if (type == 1) return TetherMessage{PingMsg{v}};
      if (type == 2) return TetherMessage{PongMsg{v}};
      return TetherMessage{CancelMsg{v}};
    }
    case 3: {
      std::string_view text = b.substr(1);
      if (!core::utf8_valid(text)) return malformed("text not utf-8");
      return TetherMessage{TextMsg{std::string(text)}};
    }
    case 4: {
      if (n < 18) return malformed("short offer");
      std::string_view name = b.substr(18);
      if (!core::utf8_valid(name)) return malformed("name not utf-8");
      return TetherMessage{OfferMsg{get_u64(b, 1), get_u64(b, 9), static_cast<uint8_t>(b[17]), std::string(name)}};
    }
    case 5:
      if (n < 9) return malformed("short chunk");
      return TetherMessage{ChunkMsg{get_u64(b, 1), std::string(b.substr(9))}};
    case 6: {
      if (n != 41) return malformed("bad done length");
      DoneMsg done{get_u64(b, 1), {}};
      for (size_t i = 0; i < 32; ++i) done.digest[i] = static_cast<uint8_t>(b[9 + i]);
      return TetherMessage{done};
    }
    case 7:
      if (n != 10) return malformed("bad result length");
      return TetherMessage{ResultMsg{get_u64(b, 1), static_cast<uint8_t>(b[9])}};
    default:
      return malformed("unknown type " + std::to_string(type));
  }
}

}  // namespace quillon::tether

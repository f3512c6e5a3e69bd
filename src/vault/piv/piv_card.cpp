#include "vault/piv/piv_card.h"

#include <chrono>
#include <thread>

#include <fmt/core.h>

#include "app/logger.h"
#include "core/clock.h"

namespace quillon::vault::piv {

using namespace platform::host;

namespace {

constexpr auto kBusyPause = std::chrono::milliseconds(200);
constexpr int kBusyAttempts = 4;

// Codes outside the published ranges count as the unknown error.
PcscCode mapped(PcscCode code) {
  if ((code >= 0x80100001 && code <= 0x80100031) || (code >= 0x80100065 && code <= 0x80100072)) return code;
  return code == kScardSuccess ? code : kScardUnknownError;
}

}  // namespace

// The PC/SC context shared by the reader search and the connection it gives.
struct PivCard::Context {
  Context(PcscApi* a, PcscContext c) : api(a), ctx(c) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() { api->release_context(ctx); }
  PcscApi* api;
  PcscContext ctx;
};

class CardAccess {
 public:
  static PivCard make(PcscApi& api, std::shared_ptr<PivCard::Context> ctx, PcscHandle h, uint32_t protocol) {
    return PivCard(api, std::move(ctx), h, protocol);
  }
};

PivCard::PivCard(PcscApi& api, std::shared_ptr<Context> ctx, PcscHandle handle, uint32_t protocol)
    : api_(&api), ctx_(std::move(ctx)), handle_(handle), protocol_(protocol), open_(true) {}

PivCard::PivCard(PivCard&& o) noexcept
    : api_(o.api_), ctx_(std::move(o.ctx_)), handle_(o.handle_), protocol_(o.protocol_), open_(o.open_) {
  o.open_ = false;
}

PivCard& PivCard::operator=(PivCard&& o) noexcept {
  if (this != &o) {
    close();
    api_ = o.api_;
    ctx_ = std::move(o.ctx_);
    handle_ = o.handle_;
    protocol_ = o.protocol_;
    open_ = o.open_;
    o.open_ = false;
  }
  return *this;
}

PivCard::~PivCard() { close(); }

void PivCard::close() {
  if (!open_) return;
  open_ = false;
  api_->disconnect(handle_, kScardResetCard);
  ctx_.reset();
}

core::Status piv_transaction_begin(PivCard& card) {
  PcscCode code = kScardSuccess;
  for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
    if (attempt > 0) core::clock().sleep_for(kBusyPause);
    code = mapped(card.api().begin_transaction(card.handle()));
    if (code != kScardSharingViolation) break;
  }
  if (code == kScardSharingViolation) return core::err(std::string(kSharingViolationText));
  if (code != kScardSuccess) return core::err(pcsc_error_text(code));
  // The probe showed the card free; this is the transaction the caller uses.
  card.api().end_transaction(card.handle(), kScardLeaveCard);
  code = mapped(card.api().begin_transaction(card.handle()));
  if (code != kScardSuccess) return core::err(pcsc_error_text(code));
  return core::ok_status();
}

void piv_transaction_end(PivCard& card) { card.api().end_transaction(card.handle(), kScardLeaveCard); }

core::Result<ApduResponse> apdu_transmit(PivCard& card, std::span<const uint8_t, 4> header,
                                         std::span<const uint8_t> data) {
  if (data.size() > 255) return core::err("APDU data too long");
  std::vector<uint8_t> command(header.begin(), header.end());
  if (!data.empty()) {
    command.push_back(static_cast<uint8_t>(data.size()));
    command.insert(command.end(), data.begin(), data.end());
  }
  command.push_back(0x00);
  ApduResponse out;
  for (;;) {
    std::vector<uint8_t> reply;
    PcscCode code = mapped(card.api().transmit(card.handle(), card.protocol(), command, reply));
    if (code != kScardSuccess) return core::err(pcsc_error_text(code));
    if (reply.size() < 2) return core::err("Malformed smart card response");
    const uint8_t sw1 = reply[reply.size() - 2], sw2 = reply[reply.size() - 1];
    out.data.insert(out.data.end(), reply.begin(), reply.end() - 2);
    if (sw1 != 0x61) {
      out.status = static_cast<uint16_t>(sw1 << 8 | sw2);
      return out;
    }
    command = {0x00, 0xC0, 0x00, 0x00, sw2};
  }
}

core::Status apdu_status_check(uint16_t status, std::string_view operation) {
  if (status == 0x9000) return core::ok_status();
  return core::err(fmt::format("{} failed (status {:04X})", operation, status));
}

core::Status piv_select(PivCard& card) {
  static constexpr uint8_t kHeader[4] = {0x00, 0xA4, 0x04, 0x00};
  static constexpr uint8_t kAid[5] = {0xA0, 0x00, 0x00, 0x03, 0x08};
  auto r = apdu_transmit(card, kHeader, kAid);
  if (!r) return core::err(r.error());
  return apdu_status_check(r.value().status, "PIV select");
}

core::Result<uint32_t> piv_get_serial(PivCard& card) {
  static constexpr uint8_t kHeader[4] = {0x00, 0xF8, 0x00, 0x00};
  auto r = apdu_transmit(card, kHeader);
  if (!r) return core::err(r.error());
  if (auto st = apdu_status_check(r.value().status, "PIV serial"); !st) return core::err(st.error());
  const auto& d = r.value().data;
  if (d.size() != 4) return core::err("PIV serial reply has the wrong length");
  return uint32_t{d[0]} << 24 | uint32_t{d[1]} << 16 | uint32_t{d[2]} << 8 | d[3];
}

core::Result<PivSession> piv_card_session(PcscApi& api, uint32_t serial) {
  PcscContext raw = 0;
  if (PcscCode code = mapped(api.establish_context(kScardScopeUser, raw)); code != kScardSuccess)
    return core::err(pcsc_error_text(code));
  auto ctx = std::make_shared<PivCard::Context>(&api, raw);

  std::vector<std::string> readers;
  uint32_t length = 0;
  PcscCode code = mapped(api.list_readers(raw, nullptr, length));
  if (code == kScardSuccess && length > 0) {
    std::string buffer(length, '\0');
    code = mapped(api.list_readers(raw, buffer.data(), length));
    buffer.resize(std::min<size_t>(length, buffer.size()));
    for (size_t at = 0; code == kScardSuccess && at < buffer.size();) {
      size_t end = buffer.find('\0', at);
      if (end == std::string::npos) end = buffer.size();
      if (end > at) readers.push_back(buffer.substr(at, end - at));
      at = end + 1;
    }
  }
  if (code != kScardSuccess && code != kScardNoReadersAvailable) return core::err(pcsc_error_text(code));

  std::optional<std::string> busy;
  for (const auto& reader : readers) {
    PcscHandle handle = 0;
    uint32_t protocol = 0;
    PcscCode c = kScardSuccess;
    for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
      if (attempt > 0) core::clock().sleep_for(kBusyPause);
      c = mapped(api.connect(raw, reader, kScardShareShared, kScardProtocolT0 | kScardProtocolT1, handle, protocol));
      if (c != kScardSharingViolation) break;
    }
    if (c == kScardSharingViolation) busy = std::string(kSharingViolationText);
    if (c != kScardSuccess) continue;
    PivCard card = CardAccess::make(api, ctx, handle, protocol);
    auto tx = piv_transaction_begin(card);
    if (!tx) {
      if (tx.error().find("sharing violation") != std::string::npos) busy = tx.error();
      continue;
    }
    auto selected = piv_select(card);
    auto found = selected ? piv_get_serial(card) : core::Result<uint32_t>(core::err(selected.error()));
    piv_transaction_end(card);
    if (!found || found.value() != serial) continue;
    app::session_log_line(app::LogLevel::Debug, "vault/piv",
                          fmt::format("opened serial={} readers={}", serial, readers.size()));
    return PivSession{std::move(card), serial};
  }
  if (busy) return core::err(*busy);
  return core::err(fmt::format("YubiKey {} is not plugged in (or its PIV interface is disabled)", serial));
}

std::vector<uint8_t> tlv_build(uint8_t tag, std::span<const uint8_t> value) {
  std::vector<uint8_t> out{tag, static_cast<uint8_t>(value.size())};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

core::Result<std::vector<TlvItem>> tlv_parse(std::span<const uint8_t> bytes) {
  const auto malformed = [] { return core::err("Malformed TLV in smart card response"); };
  std::vector<TlvItem> out;
  size_t at = 0;
  while (at < bytes.size()) {
    uint16_t tag = bytes[at++];
    if (tag == 0x7F) {
      if (at >= bytes.size()) return malformed();
      tag = static_cast<uint16_t>(0x7F00 + bytes[at++]);
    }
    if (at >= bytes.size()) return malformed();
    size_t length = bytes[at++];
    if (length == 0x81) {
      if (at + 1 > bytes.size()) return malformed();
      length = bytes[at++];
    } else if (length == 0x82) {
      if (at + 2 > bytes.size()) return malformed();
      length = size_t{bytes[at]} << 8 | bytes[at + 1];
      at += 2;
    } else if (length >= 0x80) {
      return malformed();
    }
    if (bytes.size() - at < length) return malformed();
    out.push_back({tag, bytes.subspan(at, length)});
    at += length;
  }
  return out;
}

const TlvItem* tlv_find(const std::vector<TlvItem>& items, uint16_t tag) {
  for (const auto& i : items)
    if (i.tag == tag) return &i;
  return nullptr;
}

core::Result<std::vector<uint8_t>> piv_ec_point_from_response(std::span<const uint8_t> bytes) {
  auto items = tlv_parse(bytes);
  const TlvItem* point = items ? tlv_find(items.value(), 0x86) : nullptr;
  if (!point) return core::err("Smart card response carries no EC point");
  return std::vector<uint8_t>(point->value.begin(), point->value.end());
}

core::Result<SlotMetadataRead> piv_slot_metadata(PivCard& card, uint8_t slot) {
  const uint8_t header[4] = {0x00, 0xF7, 0x00, slot};
  auto r = apdu_transmit(card, header);
  if (!r) return core::err(r.error());
  const uint16_t status = r.value().status;
  if (status == 0x6A82 || status == 0x6A88) return SlotMetadataRead{EmptySlot{}};
  if (status == 0x6D00) return core::err("This YubiKey's firmware is too old for PIV slot metadata (needs 5.2.3+)");
  if (status != 0x9000) return core::err(fmt::format("PIV metadata read failed (status {:04X})", status));
  auto items = tlv_parse(r.value().data);
  if (!items) return core::err(items.error());
  PivSlotMetadata m;
  // The last object of each tag counts.
  for (const auto& i : items.value()) {
    const auto& v = i.value;
    switch (i.tag) {
      case 0x01: m.algorithm = v.empty() ? 0 : v[0]; break;
      case 0x02:
        m.pin_policy = v.size() >= 1 ? std::optional<uint8_t>(v[0]) : std::nullopt;
        m.touch_policy = v.size() >= 2 ? std::optional<uint8_t>(v[1]) : std::nullopt;
        break;
      case 0x03: m.generated = v.empty() ? std::nullopt : std::optional<bool>(v[0] == 1); break;
      case 0x04: {
        auto point = piv_ec_point_from_response(v);
        m.public_key = point ? std::optional(std::move(point.value())) : std::nullopt;
        break;
      }
      case 0x05: m.default_value = v.empty() ? std::nullopt : std::optional<bool>(v[0] == 1); break;
      default: break;
    }
  }
  return SlotMetadataRead{std::move(m)};
}

}  // namespace quillon::vault::piv

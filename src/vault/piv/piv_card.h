// A YubiKey's PIV application over PC/SC: finding the key with a given
// serial among the readers and opening a connection to it, transactions,
// short APDUs with GET RESPONSE chaining, status words, BER-TLV, and the
// commands that need no authentication (SELECT, GET SERIAL, GET METADATA).
//
// Every call blocks. Callers hold the YubiKey lock for the whole life of a
// connection. Closing a connection resets the card, so no authentication
// outlives it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"
#include "platform/host/pcsc_seam.h"

namespace quillon::vault::piv {

using platform::host::PcscApi;

inline constexpr uint8_t kManagementKeySlot = 0x9B;
inline constexpr uint8_t kFirstRetiredSlot = 0x82;
inline constexpr uint8_t kLastRetiredSlot = 0x95;
inline constexpr uint8_t kAlgo3Des = 0x03;
inline constexpr uint8_t kAlgoAes128 = 0x08;
inline constexpr uint8_t kAlgoAes192 = 0x0A;
inline constexpr uint8_t kAlgoAes256 = 0x0C;
inline constexpr uint8_t kAlgoEccP256 = 0x11;
inline constexpr uint8_t kPinPolicyNever = 0x01;
inline constexpr uint8_t kTouchPolicyAlways = 0x02;

inline constexpr std::string_view kSharingViolationText =
    "The YubiKey is in use by another application (smart card sharing violation) — close it and retry";

// "Smart card error: <description>" for a PC/SC return code (codes outside
// the published ranges count as the unknown error).
std::string pcsc_error_text(uint32_t code);

// An open connection; disconnects with a card reset when dropped.
class PivCard {
 public:
  // The PC/SC context, released when its last holder goes.
  struct Context;
  PivCard(PivCard&& o) noexcept;
  PivCard& operator=(PivCard&& o) noexcept;
  PivCard(const PivCard&) = delete;
  ~PivCard();
  PcscApi& api() const { return *api_; }
  platform::host::PcscHandle handle() const { return handle_; }
  uint32_t protocol() const { return protocol_; }
  void close();

 private:
  friend class CardAccess;
  PivCard(PcscApi& api, std::shared_ptr<Context> ctx, platform::host::PcscHandle handle, uint32_t protocol);
  PcscApi* api_;
  std::shared_ptr<Context> ctx_;
  platform::host::PcscHandle handle_ = 0;
  uint32_t protocol_ = 0;
  bool open_ = false;
};

struct PivSession {
  PivCard card;
  uint32_t serial = 0;
};
// The connection to the reader whose key reports `serial`.
core::Result<PivSession> piv_card_session(PcscApi& api, uint32_t serial);

core::Status piv_transaction_begin(PivCard& card);
void piv_transaction_end(PivCard& card);

struct ApduResponse {
  std::vector<uint8_t> data;
  uint16_t status = 0;
};
// A short APDU (at most 255 data bytes, Le 00); 61xx replies are followed
// with GET RESPONSE and their data joined.
core::Result<ApduResponse> apdu_transmit(PivCard& card, std::span<const uint8_t, 4> header,
                                         std::span<const uint8_t> data = {});
// "<operation> failed (status XXXX)" unless 0x9000.
core::Status apdu_status_check(uint16_t status, std::string_view operation);
core::Status piv_select(PivCard& card);
// The 4-byte serial, big-endian.
core::Result<uint32_t> piv_get_serial(PivCard& card);

struct TlvItem {
  uint16_t tag = 0;
  std::span<const uint8_t> value;
};
std::vector<uint8_t> tlv_build(uint8_t tag, std::span<const uint8_t> value);
core::Result<std::vector<TlvItem>> tlv_parse(std::span<const uint8_t> bytes);
// The first item with this tag.
const TlvItem* tlv_find(const std::vector<TlvItem>& items, uint16_t tag);

struct PivSlotMetadata {
  uint8_t algorithm = 0;
  std::optional<uint8_t> pin_policy;
  std::optional<uint8_t> touch_policy;
  std::optional<bool> generated;
  std::optional<bool> default_value;
  std::optional<std::vector<uint8_t>> public_key;
};
struct EmptySlot {};
using SlotMetadataRead = std::variant<PivSlotMetadata, EmptySlot>;
core::Result<SlotMetadataRead> piv_slot_metadata(PivCard& card, uint8_t slot);

core::Result<std::vector<uint8_t>> piv_ec_point_from_response(std::span<const uint8_t> bytes);

}  // namespace quillon::vault::piv

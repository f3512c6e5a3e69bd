// The smart-card calls the PIV code makes, shaped like PC/SC's own
// (SCardEstablishContext, SCardReleaseContext, SCardListReaders,
// SCardConnect, SCardDisconnect, SCardBeginTransaction, SCardEndTransaction,
// SCardTransmit). The real implementation is pcsc-lite
// (platform/macos/pcsc); tests stand scripted cards behind it. Return values
// follow PC/SC: 0 on success, an SCARD_* code otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillon::platform::host {

using PcscContext = uintptr_t;
using PcscHandle = uintptr_t;
using PcscCode = uint32_t;

inline constexpr PcscCode kScardSuccess = 0;
inline constexpr PcscCode kScardInternalError = 0x80100001;
inline constexpr PcscCode kScardSharingViolation = 0x8010000B;
inline constexpr PcscCode kScardUnknownError = 0x80100014;
inline constexpr PcscCode kScardNoReadersAvailable = 0x8010002E;
inline constexpr PcscCode kScardRemovedCard = 0x80100069;

inline constexpr uint32_t kScardScopeUser = 0;
inline constexpr uint32_t kScardShareShared = 2;
inline constexpr uint32_t kScardProtocolT0 = 1;
inline constexpr uint32_t kScardProtocolT1 = 2;
inline constexpr uint32_t kScardProtocolRaw = 4;
inline constexpr uint32_t kScardLeaveCard = 0;
inline constexpr uint32_t kScardResetCard = 1;

class PcscApi {
 public:
  virtual ~PcscApi() = default;
  virtual PcscCode establish_context(uint32_t scope, PcscContext& out) = 0;
  virtual PcscCode release_context(PcscContext ctx) = 0;
  // SCardListReaders: with `buffer` null only `length` is set (bytes of the
  // multi-string, final NUL included); otherwise the names are copied.
  virtual PcscCode list_readers(PcscContext ctx, char* buffer, uint32_t& length) = 0;
  virtual PcscCode connect(PcscContext ctx, const std::string& reader, uint32_t share_mode, uint32_t protocols,
                           PcscHandle& out, uint32_t& active_protocol) = 0;
  virtual PcscCode disconnect(PcscHandle card, uint32_t disposition) = 0;
  virtual PcscCode begin_transaction(PcscHandle card) = 0;
  virtual PcscCode end_transaction(PcscHandle card, uint32_t disposition) = 0;
  // SCardTransmit with the protocol control information of `protocol`;
  // `received` is resized to the reply's length.
  virtual PcscCode transmit(PcscHandle card, uint32_t protocol, std::span<const uint8_t> send,
                            std::vector<uint8_t>& received) = 0;
};

}  // namespace quillon::platform::host

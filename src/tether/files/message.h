// The session messages of a direct session (`TetherMessage`): one message is
// the plaintext of one Noise transport message, hence of one frame. The first
// byte is the type; integers are unsigned big-endian; no length field besides
// the frame's, no padding, no version.
//
//   type  message  after the type byte                         total     sender's limit
//   1     Ping     sequence number u64                         9
//   2     Pong     sequence number u64 (copied from the Ping)  9
//   3     Text     UTF-8 text to the end                       1 + n     n <= 65518
//   4     Offer    transfer id u64, size u64, flags u8,        >= 18     name <= 1024 bytes
//                  UTF-8 file name to the end
//   5     Chunk    transfer id u64, data to the end            >= 9      data <= 65510
//   6     Done     transfer id u64, SHA-256 of the file (32)   41
//   7     Result   transfer id u64, status u8                  10
//   8     Cancel   transfer id u64                             9
//
// Offer flag bit 0 marks a zip archive the sender made of its selection.
// Encoding past a limit is "frame too large" (nothing is written); decoding
// a message that breaks the layout is "malformed frame: <detail>". Pure
// functions, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/result.h"

namespace quillon::tether {

inline constexpr size_t kMaxTextBytes = 65518;
inline constexpr size_t kMaxOfferNameBytes = 1024;
inline constexpr size_t kMaxChunkBytes = 65510;
// The largest plaintext: with its 16-byte tag it fills a 65535-byte frame.
inline constexpr size_t kMaxPlaintextBytes = 65519;
inline constexpr uint8_t kOfferFlagArchive = 0x01;

inline constexpr char kFrameTooLarge[] = "frame too large";

struct PingMsg {
  uint64_t seq = 0;
};
struct PongMsg {
  uint64_t seq = 0;
};
struct TextMsg {
  std::string text;
};
struct OfferMsg {
  uint64_t id = 0;
  uint64_t size = 0;
  uint8_t flags = 0;
  std::string name;
};
struct ChunkMsg {
  uint64_t id = 0;
  std::string data;
};
struct DoneMsg {
  uint64_t id = 0;
  std::array<uint8_t, 32> digest{};
};
struct ResultMsg {
  uint64_t id = 0;
  uint8_t status = 0;
};
struct CancelMsg {
  uint64_t id = 0;
};

using TetherMessage = std::variant<PingMsg, PongMsg, TextMsg, OfferMsg, ChunkMsg, DoneMsg, ResultMsg, CancelMsg>;

// The Result statuses a receiver sends; 255 is never sent, it is handed to a
// waiting sender when the connection ends first.
enum class TransferStatus : uint8_t {
  Saved = 0,
  OverLimit = 1,
  Busy = 2,
  CouldNotSave = 3,
  Corrupt = 4,
  TetherOff = 5,
  StreamPastSize = 6,
  Disconnected = 255,
};

// The plaintext of a message, or "frame too large".
core::Result<std::string> tether_message_encode(const TetherMessage& m);
// The same appended to `out` (a sender builds the frame in one buffer); on
// "frame too large" `out` is unchanged.
core::Status tether_message_encode_append(const TetherMessage& m, std::string& out);
// The message of a plaintext, or "malformed frame: <detail>".
core::Result<TetherMessage> tether_message_decode(std::string_view bytes);

}  // namespace quillon::tether

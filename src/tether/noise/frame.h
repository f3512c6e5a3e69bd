// The frame of a direct session, in both directions, during and after the
// handshake:
//
//   offset  size  field
//   0       2     length L of the payload, unsigned big-endian (L <= 65535)
//   2       L     one Noise handshake message, or one Noise transport
//                 message (ciphertext and its 16-byte tag)
//
// No magic, version or padding. A frame of length 0 is legal on the wire (it
// fails decryption afterwards). Frames go over a connected stream socket
// (a file descriptor); a frame is written with one write of header and
// payload. Errors are the session errors' texts: "io: <system error>" and
// "frame too large". One writer and one reader per socket at a time.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::tether::noise {

inline constexpr size_t kMaxFramePayload = 65535;

// The length header and the payload, or "frame too large".
core::Result<std::string> frame_encode(std::string_view payload);
core::Status frame_write(int fd, std::string_view payload);
// Exactly 2 bytes, then exactly L bytes; an end of stream is "io: closed".
core::Result<std::string> frame_read(int fd);

}  // namespace quillon::tether::noise

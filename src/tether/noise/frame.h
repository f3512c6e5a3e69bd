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

#include <cstdint>
#include <memory>
#include <span>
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

// Writes the frame whose payload is `buf` from offset 2 on (a sender builds
// the message after 2 bytes of room): fills the header in and writes header
// and payload with one write; "frame too large" writes nothing.
core::Status frame_write_in_place(int fd, std::string& buf);

// Reads the frames of a stream socket through a buffer of its own, so that
// one receive brings in as many frames as the socket holds. The payload
// answered is writable (a transport message is opened where it lies) and
// valid until the next read. Once a reader has started, nothing else reads
// the socket.
class FrameReader {
 public:
  explicit FrameReader(int fd);
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // The next frame's payload; an end of stream is "io: closed".
  core::Result<std::span<uint8_t>> next();

 private:
  // Until at least `need` bytes stand from begin_ on.
  core::Status fill(size_t need);

  int fd_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t begin_ = 0, end_ = 0;
};

}  // namespace quillon::tether::noise

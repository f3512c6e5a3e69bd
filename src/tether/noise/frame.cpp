#include "tether/noise/frame.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/types.h>

namespace quillon::tether::noise {

namespace {

// The reader's buffer: room for several of the largest frames.
constexpr size_t kReadBufferBytes = 4 * (2 + kMaxFramePayload);

core::Error io_error(int e) { return core::err(std::string("io: ") + std::strerror(e)); }

// One receive of at most n bytes: how many came; "io: closed" at the end of
// the stream.
core::Result<size_t> recv_some(int fd, void* out, size_t n) {
  while (true) {
    ssize_t r = ::recv(fd, out, n, 0);
    if (r > 0) return static_cast<size_t>(r);
    if (r == 0) return core::err("io: closed");
    if (errno != EINTR) return io_error(errno);
  }
}

// Reads exactly n bytes into out.
core::Status read_exact(int fd, char* out, size_t n) {
  for (size_t got = 0; got < n;) {
    auto r = recv_some(fd, out + got, n - got);
    if (!r) return core::err(r.error());
    got += *r;
  }
  return core::ok_status();
}

// Writes all of `bytes`.
core::Status write_all(int fd, const char* bytes, size_t n) {
  size_t sent = 0;
  while (sent < n) {
    ssize_t w = ::send(fd, bytes + sent, n - sent, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    sent += static_cast<size_t>(w);
  }
  return core::ok_status();
}

}  // namespace

core::Result<std::string> frame_encode(std::string_view payload) {
  if (payload.size() > kMaxFramePayload) return core::err("frame too large");
  std::string out;
  out.reserve(2 + payload.size());
  out.push_back(static_cast<char>(payload.size() >> 8));
  out.push_back(static_cast<char>(payload.size() & 0xff));
  out.append(payload);
  return out;
}

core::Status frame_write(int fd, std::string_view payload) {
  auto frame = frame_encode(payload);
  if (!frame) return core::err(frame.error());
  return write_all(fd, frame->data(), frame->size());
}

core::Status frame_write_in_place(int fd, std::string& buf) {
  if (buf.size() < 2) return core::err("frame too large");
  const size_t n = buf.size() - 2;
  if (n > kMaxFramePayload) return core::err("frame too large");
  buf[0] = static_cast<char>(n >> 8);
  buf[1] = static_cast<char>(n & 0xff);
  return write_all(fd, buf.data(), buf.size());
}

core::Result<std::string> frame_read(int fd) {
  char header[2];
  if (auto st = read_exact(fd, header, 2); !st) return core::err(st.error());
  const size_t n = (static_cast<size_t>(static_cast<uint8_t>(header[0])) << 8) | static_cast<uint8_t>(header[1]);
  std::string payload(n, '\0');
  if (n > 0)
    if (auto st = read_exact(fd, payload.data(), n); !st) return core::err(st.error());
  return payload;
}

FrameReader::FrameReader(int fd) : fd_(fd), buf_(std::make_unique<uint8_t[]>(kReadBufferBytes)) {}

FrameReader::~FrameReader() = default;

core::Status FrameReader::fill(size_t need) {
  if (begin_ == end_) begin_ = end_ = 0;
  if (kReadBufferBytes - begin_ < need) {
    std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ - begin_ < need) {
    auto r = recv_some(fd_, buf_.get() + end_, kReadBufferBytes - end_);
    if (!r) return core::err(r.error());
    end_ += *r;
  }
  return core::ok_status();
}

core::Result<std::span<uint8_t>> FrameReader::next() {
  if (auto st = fill(2); !st) return core::err(st.error());
  const size_t n = (static_cast<size_t>(buf_[begin_]) << 8) | buf_[begin_ + 1];
  if (auto st = fill(2 + n); !st) return core::err(st.error());
  std::span<uint8_t> payload(buf_.get() + begin_ + 2, n);
  begin_ += 2 + n;
  return payload;
}

}  // namespace quillon::tether::noise

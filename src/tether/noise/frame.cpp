#include "tether/noise/frame.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/types.h>

namespace quillon::tether::noise {

namespace {

core::Error io_error(int e) { return core::err(std::string("io: ") + std::strerror(e)); }

// Reads exactly n bytes into out.
core::Status read_exact(int fd, char* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r == 0) return core::err("io: closed");
    if (r < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    got += static_cast<size_t>(r);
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
  const std::string& bytes = *frame;
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t w = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    sent += static_cast<size_t>(w);
  }
  return core::ok_status();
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

}  // namespace quillon::tether::noise

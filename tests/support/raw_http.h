// A plain TCP connection to 127.0.0.1:<port> for tests that must send what a
// well-behaved HTTP client would not: repeated headers, a body announced but
// withheld, nothing at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::testing {

class RawConnection {
 public:
  explicit RawConnection(uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends every byte; false when the peer has closed or reset.
  bool send(std::string_view bytes);
  // Reads until one whole response (headers and a Content-Length body; an
  // interim "100 Continue" counts as one) has arrived; its status, or 0 when
  // the connection ended or `limit` passed first.
  int read_status(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The text of the last response read_status saw.
  const std::string& response() const { return response_; }
  // True when the peer closes the connection within `limit`.
  bool closed_by_peer(std::chrono::milliseconds limit);

 private:
  int fd_ = -1;
  std::string pending_;
  std::string response_;
};

// A request's head: "<method> <target> HTTP/1.1", the given header lines
// (each "Name: value") and a Host for the port, then the blank line.
std::string request_head(std::string_view method, std::string_view target, uint16_t port,
                         std::initializer_list<std::string_view> header_lines);

}  // namespace quillon::testing

// SHA-256 over data that arrives in pieces (a file sent or received chunk
// by chunk), on OpenSSL. One thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillon::tether {

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void update(std::string_view data);
  // The digest of everything fed so far; the stream is spent afterwards.
  std::array<uint8_t, 32> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The same computed on a thread of its own ("tether-hash"), so that hashing
// one piece overlaps the caller's work on the next (a file's chunks are
// hashed while the next is read, sealed and sent, or written): a piece is
// queued in one of two buffers, waiting while both are still queued. Where
// the thread cannot start, the caller hashes each piece itself. One caller
// thread; the destructor stops and joins the hashing thread.
class Sha256Pipe {
 public:
  Sha256Pipe();
  ~Sha256Pipe();
  Sha256Pipe(const Sha256Pipe&) = delete;
  Sha256Pipe& operator=(const Sha256Pipe&) = delete;
  // Queues a copy of `data`.
  void update(std::string_view data);
  // Queues `piece` itself, without a copy: `piece` is swapped with a free
  // buffer, whose content the caller gets back unspecified.
  void update_taking(std::string& piece);
  // The digest of everything fed so far, once every piece is hashed.
  std::array<uint8_t, 32> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillon::tether

#include "tether/files/sha256_stream.h"

#include <openssl/evp.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "core/thread.h"

namespace quillon::tether {

struct Sha256Stream::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
  EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr);
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::string_view data) { EVP_DigestUpdate(state_->ctx, data.data(), data.size()); }

std::array<uint8_t, 32> Sha256Stream::finish() {
  std::array<uint8_t, 32> out{};
  unsigned int n = 0;
  EVP_DigestFinal_ex(state_->ctx, out.data(), &n);
  return out;
}

struct Sha256Pipe::State {
  Sha256Stream stream;
  std::mutex mu;
  std::condition_variable changed;
  std::string piece[2];
  bool queued[2] = {false, false};
  size_t fill = 0;  // the buffer the caller fills next
  bool stop = false;
  core::NamedThread thread;
  bool threaded = false;

  // The caller's next buffer, once the hashing thread is done with it.
  std::string& free_buffer();
  // Hands that buffer to the hashing thread.
  void queue();

  // The hashing thread: the queued pieces in order, until stopped with none left.
  void run() {
    size_t next = 0;
    std::unique_lock lk(mu);
    while (true) {
      changed.wait(lk, [&] { return stop || queued[next]; });
      if (!queued[next]) return;
      lk.unlock();
      stream.update(piece[next]);
      lk.lock();
      queued[next] = false;
      next ^= 1;
      changed.notify_all();
    }
  }
};

Sha256Pipe::Sha256Pipe() : state_(std::make_unique<State>()) {
  State* s = state_.get();
  auto started = core::spawn_thread("tether-hash", core::kDefaultThreadStack, [s] { s->run(); });
  if (started) {
    s->thread = std::move(*started);
    s->threaded = true;
  }
}

Sha256Pipe::~Sha256Pipe() {
  if (!state_->threaded) return;
  {
    std::lock_guard g(state_->mu);
    state_->stop = true;
  }
  state_->changed.notify_all();
  state_->thread.join();
}

std::string& Sha256Pipe::State::free_buffer() {
  std::unique_lock lk(mu);
  changed.wait(lk, [&] { return !queued[fill]; });
  // A buffer that is not queued is the caller's alone.
  return piece[fill];
}

void Sha256Pipe::State::queue() {
  {
    std::lock_guard g(mu);
    queued[fill] = true;
    fill ^= 1;
  }
  changed.notify_all();
}

void Sha256Pipe::update(std::string_view data) {
  State& s = *state_;
  if (!s.threaded) return s.stream.update(data);
  s.free_buffer().assign(data);
  s.queue();
}

void Sha256Pipe::update_taking(std::string& piece) {
  State& s = *state_;
  if (!s.threaded) return s.stream.update(piece);
  s.free_buffer().swap(piece);
  s.queue();
}

std::array<uint8_t, 32> Sha256Pipe::finish() {
  State& s = *state_;
  if (s.threaded) {
    std::unique_lock lk(s.mu);
    s.changed.wait(lk, [&] { return !s.queued[0] && !s.queued[1]; });
  }
  return s.stream.finish();
}

}  // namespace quillon::tether

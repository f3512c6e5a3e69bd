#include "platform/macos/tap/tap_channel.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "platform/macos/tap/spin_wait.h"

namespace quillon::platform::macos {

namespace {

// Before sleeping, recv looks for the next event for some microseconds (500
// pauses, about 10 us on current processors, then 10 yields): the tap
// callback waits for the worker's decision on every key, and a key that finds
// the worker asleep pays its wake-up, which on an idle machine costs more than
// the decision itself. Bounded, so an idle worker sleeps.
constexpr int kRecvSpins = 500;
constexpr int kRecvYields = 10;

}  // namespace

struct TapChannelShared {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<InputEvent> queue;
  // queue.size(), written under mu; read without it while recv spins.
  std::atomic<size_t> queued{0};
  int senders = 0;
  bool receiver_alive = true;
};

TapSender::TapSender(std::shared_ptr<TapChannelShared> shared) : shared_(std::move(shared)) {
  if (shared_) {
    std::lock_guard g(shared_->mu);
    ++shared_->senders;
  }
}

TapSender::TapSender(const TapSender& o) : TapSender(o.shared_) {}

TapSender::TapSender(TapSender&& o) noexcept : shared_(std::move(o.shared_)) {}

TapSender& TapSender::operator=(TapSender o) noexcept {
  std::swap(shared_, o.shared_);
  return *this;
}

TapSender::~TapSender() {
  if (!shared_) return;
  {
    std::lock_guard g(shared_->mu);
    --shared_->senders;
  }
  shared_->cv.notify_all();
}

bool TapSender::send(InputEvent&& event) const {
  if (!shared_) return false;
  {
    std::lock_guard g(shared_->mu);
    if (!shared_->receiver_alive) return false;
    shared_->queue.push_back(std::move(event));
    shared_->queued.store(shared_->queue.size(), std::memory_order_release);
  }
  shared_->cv.notify_one();
  return true;
}

TapReceiver::TapReceiver(std::shared_ptr<TapChannelShared> shared) : shared_(std::move(shared)) {}

TapReceiver::~TapReceiver() {
  if (!shared_) return;
  std::lock_guard g(shared_->mu);
  shared_->receiver_alive = false;
  shared_->queue.clear();
  shared_->queued.store(0, std::memory_order_relaxed);
}

// GCC 12 reports moving the variant out of the queue as a use of an
// uninitialised alternative (a known false positive of -Wmaybe-uninitialized).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::optional<InputEvent> TapReceiver::recv() {
  // Only a hint: what decides is the queue, read under the lock below.
  (void)spin_until([&] { return shared_->queued.load(std::memory_order_acquire) > 0; }, kRecvSpins, kRecvYields);
  std::unique_lock lk(shared_->mu);
  shared_->cv.wait(lk, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
  if (shared_->queue.empty()) return std::nullopt;
  std::optional<InputEvent> e(std::in_place, std::move(shared_->queue.front()));
  shared_->queue.pop_front();
  shared_->queued.store(shared_->queue.size(), std::memory_order_relaxed);
  return e;
}

std::pair<TapSender, TapReceiver> tap_event_channel() {
  auto shared = std::make_shared<TapChannelShared>();
  return {TapSender(shared), TapReceiver(shared)};
}

core::SetOnce<TapSender>& tap_event_sender() {
  static auto* cell = new core::SetOnce<TapSender>;
  return *cell;
}

}  // namespace quillon::platform::macos

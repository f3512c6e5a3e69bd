#include "platform/macos/tap/tap_channel.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace quillon::platform::macos {

struct TapChannelShared {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<InputEvent> queue;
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
}

// GCC 12 reports moving the variant out of the queue as a use of an
// uninitialised alternative (a known false positive of -Wmaybe-uninitialized).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::optional<InputEvent> TapReceiver::recv() {
  std::unique_lock lk(shared_->mu);
  shared_->cv.wait(lk, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
  if (shared_->queue.empty()) return std::nullopt;
  std::optional<InputEvent> e(std::in_place, std::move(shared_->queue.front()));
  shared_->queue.pop_front();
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

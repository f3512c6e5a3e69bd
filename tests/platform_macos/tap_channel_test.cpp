// The channel from the taps to the dispatch worker: every event reaches the
// receiver once and in each sender's order, also when the receiver had gone
// to sleep after looking for events in vain; recv ends once the last sender
// is gone and the queue is drained; sends fail once the receiver is gone.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/macos/tap/tap_channel.h"
#include "tap_thread_state.h"

using namespace quillon::platform::macos;

namespace {

// A key event tagged with its sender (button) and its number (keycode).
InputEvent tagged(int sender, int number) {
  KeyOrButtonEvent e;
  e.type = 10;
  e.button = sender;
  e.keycode = static_cast<uint16_t>(number);
  return InputEvent(std::move(e));
}

// Receives on its own thread until recv ends, keeping (sender, number) of
// each event in the order received.
class ReceiverThread {
 public:
  explicit ReceiverThread(TapReceiver rx) {
    thread_ = std::thread([this, rx = std::move(rx)]() mutable {
      tid_ = static_cast<pid_t>(syscall(SYS_gettid));
      while (auto e = rx.recv()) {
        auto& kb = std::get<KeyOrButtonEvent>(*e);
        std::lock_guard g(mu_);
        got_.emplace_back(static_cast<int>(kb.button), static_cast<int>(kb.keycode));
        cv_.notify_all();
      }
      std::lock_guard g(mu_);
      ended_ = true;
      cv_.notify_all();
    });
    while (tid_ == 0) std::this_thread::yield();
  }
  ~ReceiverThread() {
    if (thread_.joinable()) thread_.join();
  }
  pid_t tid() const { return tid_; }
  // Waits (at most ~10 s real time) until n events have arrived.
  bool wait_for(size_t n) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return got_.size() >= n; });
  }
  // Waits (at most ~10 s real time) until recv has ended.
  bool wait_ended() {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return ended_; });
  }
  std::vector<std::pair<int, int>> got() {
    std::lock_guard g(mu_);
    return got_;
  }

 private:
  std::atomic<pid_t> tid_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<int, int>> got_;
  bool ended_ = false;
  std::thread thread_;
};

std::vector<std::pair<int, int>> numbered(int sender, int from, int to) {
  std::vector<std::pair<int, int>> out;
  for (int i = from; i < to; ++i) out.emplace_back(sender, i);
  return out;
}

TEST(TapChannel, ASleepingReceiverIsWokenBySingleEventsAndByBursts) {
  auto channel = tap_event_channel();
  ReceiverThread receiver(std::move(channel.second));
  TapSender tx = std::move(channel.first);  // gone before the receiver is joined, also on a failure
  std::vector<std::pair<int, int>> expected;
  // Each round finds the receiver asleep: it looked for events, found none and
  // went to sleep (it must: an idle receiver does not keep spinning).
  int next = 0;
  for (int count : {1, 1, 500, 1}) {
    ASSERT_TRUE(tap_thread_state::wait_until_asleep(receiver.tid())) << "receiver never slept before event " << next;
    for (int i = 0; i < count; ++i) ASSERT_TRUE(tx.send(tagged(0, next + i)));
    auto round = numbered(0, next, next + count);
    expected.insert(expected.end(), round.begin(), round.end());
    next += count;
    ASSERT_TRUE(receiver.wait_for(expected.size())) << "event " << next - 1 << " not delivered";
    EXPECT_EQ(receiver.got(), expected);
  }
  { auto gone = std::move(tx); }
  EXPECT_TRUE(receiver.wait_ended());
}

TEST(TapChannel, ConcurrentSendersKeepTheirOwnOrderAndLoseNothing) {
  constexpr int kSenders = 3, kEach = 3000;
  auto channel = tap_event_channel();
  ReceiverThread receiver(std::move(channel.second));
  TapSender tx = std::move(channel.first);  // gone before the receiver is joined, also on a failure
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([s, tx = tx] {
      for (int i = 0; i < kEach; ++i) {
        (void)tx.send(tagged(s, i));
        // Now and then a pause, so some events find the receiver spinning or asleep.
        if (i % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  for (auto& t : senders) t.join();
  { auto gone = std::move(tx); }
  ASSERT_TRUE(receiver.wait_ended());
  std::vector<std::vector<int>> per_sender(kSenders);
  for (auto [s, n] : receiver.got()) per_sender.at(s).push_back(n);
  for (int s = 0; s < kSenders; ++s) {
    std::vector<int> want;
    for (int i = 0; i < kEach; ++i) want.push_back(i);
    EXPECT_EQ(per_sender[s], want) << "sender " << s;
  }
}

TEST(TapChannel, QueuedEventsOutliveTheSendersAndSendsFailWithoutAReceiver) {
  auto channel = tap_event_channel();
  std::optional<TapReceiver> rx(std::move(channel.second));
  {
    TapSender tx = std::move(channel.first);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tx.send(tagged(0, i)));
  }
  for (int i = 0; i < 3; ++i) {
    auto e = rx->recv();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(std::get<KeyOrButtonEvent>(*e).keycode, i);
  }
  EXPECT_FALSE(rx->recv().has_value());

  auto [tx2, rx2] = tap_event_channel();
  { auto gone = std::move(rx2); }
  EXPECT_FALSE(tx2.send(tagged(0, 0)));
  EXPECT_FALSE(TapSender().send(tagged(0, 0)));
}

}  // namespace

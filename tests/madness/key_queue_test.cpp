#include <gtest/gtest.h>

#include "madness/key_queue.h"

using namespace quillon::madness;
using namespace std::chrono_literals;
using quillon::platform::macos::Key;

namespace {

QueuedKey press(Key k, char32_t ch, quillon::core::SteadyTime at, bool shift = false) {
  QueuedKey q;
  q.key = k;
  q.ch = ch;
  q.enqueued = at;
  q.shift = shift;
  return q;
}

const quillon::core::SteadyTime t0{};

}  // namespace

TEST(KeyQueue, IdenticalPressesFoldUpToEightAndReplayOnePressAtATime) {
  KeyQueue q;
  for (int i = 0; i < 4; ++i) q.push(press(Key::KeyD, 'd', t0 + i * 10ms));
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q.entries().front().repeat, 4);
  EXPECT_EQ(q.entries().front().enqueued, t0 + 30ms);  // refreshed by the newest press

  // Shift or a different key starts a new entry; the ninth identical press too.
  q.push(press(Key::KeyD, 'd', t0, true));
  q.push(press(Key::KeyS, 's', t0));
  for (int i = 0; i < 9; ++i) q.push(press(Key::KeyJ, 'j', t0));
  ASSERT_EQ(q.size(), 5u);
  EXPECT_EQ(q.entries()[3].repeat, 8);
  EXPECT_EQ(q.entries()[4].repeat, 1);
  EXPECT_EQ(queued_presses(q.entries()), 4u + 1 + 1 + 9);

  std::string order;
  while (auto k = q.take_one()) {
    EXPECT_EQ(k->repeat, 1);
    order += static_cast<char>(k->shift ? 'D' : k->ch);
  }
  EXPECT_EQ(order, "ddddDsjjjjjjjjj");
}

TEST(KeyQueue, TheSeventeenthDistinctKeyIsDroppedButAFoldStillFits) {
  KeyQueue q;
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(q.push(press(Key::Unknown, static_cast<char32_t>('a' + i), t0)), PushResult::Appended);
  EXPECT_EQ(q.push(press(Key::Unknown, 'z', t0)), PushResult::Dropped);
  EXPECT_EQ(q.size(), 16u);
  EXPECT_EQ(q.push(press(Key::Unknown, static_cast<char32_t>('a' + 15), t0)), PushResult::Folded);
}

TEST(KeyQueue, OnlyAnOldestEntryOlderThanFiveSecondsIsStale) {
  KeyQueue q;
  EXPECT_FALSE(q.oldest_stale(t0 + 1h));
  q.push(press(Key::KeyD, 'd', t0));
  q.push(press(Key::KeyS, 's', t0 + 4s));
  EXPECT_FALSE(q.oldest_stale(t0 + 5s));
  EXPECT_TRUE(q.oldest_stale(t0 + 5s + 1ms));
  EXPECT_EQ(q.clear(), 2u);
  EXPECT_TRUE(q.empty());
}

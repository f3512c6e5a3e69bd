// The inbox on a manual clock: capacity, expiry edges and order.
#include <gtest/gtest.h>

#include "tether/inbox/inbox.h"
#include "tether/inbox/inbox_service.h"
#include "fixture.h"

namespace quillon::tether {
namespace {

TEST(Inbox, TheTwentyFirstItemPushesTheOldestOut) {
  core::ManualClock clock;
  Inbox inbox(&clock);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(inbox.store("t" + std::to_string(i), "A").dropped, 0u);
  auto last = inbox.store("t20", "A");
  EXPECT_EQ(last.count, 20u);
  EXPECT_EQ(last.dropped, 1u);
  EXPECT_EQ(inbox.arrivals(), 21u);
  EXPECT_EQ(inbox.take()->text, "t1");

  // A failed drop puts its item back in front, past the capacity.
  inbox.put_front(IncomingItem{"back", "A", clock.now()});
  inbox.put_front(IncomingItem{"back2", "A", clock.now()});
  EXPECT_EQ(inbox.count(), 21u);
  EXPECT_EQ(inbox.take()->text, "back2");
  EXPECT_EQ(inbox.arrivals(), 21u) << "putting back is no arrival";
}

TEST(Inbox, ItemsExpireAtSixHundredSeconds) {
  core::ManualClock clock;
  Inbox inbox(&clock);
  inbox.store("old", "");
  clock.advance(std::chrono::seconds(1));
  inbox.store("new", "");
  clock.advance(std::chrono::seconds(598));
  EXPECT_EQ(inbox.expire(), 0u) << "599 s stays";
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(inbox.expire(), 1u) << "600 s goes";
  EXPECT_EQ(inbox.count(), 1u);
  EXPECT_EQ(inbox.take()->text, "new");
  EXPECT_FALSE(inbox.take()) << "empty";
  EXPECT_EQ(inbox.count(), 0u);
}

TEST(InboxDrop, LineEndsUnifyAndTextComposes) {
  EXPECT_EQ(tether_drop_normalize("a\r\nb\rc\nd"), "a\nb\nc\nd");
  EXPECT_EQ(tether_drop_normalize("e\xCC\x81"), "\xC3\xA9") << "e + combining acute becomes é";
  EXPECT_EQ(tether_drop_normalize("\r\r\n"), "\n\n");
}

using InboxClear = test::TetherFiles;

// A reset that empties a non-empty inbox says how much went; an empty one
// writes nothing.
TEST_F(InboxClear, LogsTheRemovedCountOnlyWhenSomethingWent) {
  tether_inbox_clear();
  tether_inbox().store("one", "A");
  tether_inbox().store("two", "A");
  tether_inbox_clear();
  EXPECT_EQ(tether_inbox().count(), 0u);
  tether_inbox_clear();
  const std::string log = this->log();
  EXPECT_NE(log.find("inbox cleared (2 item(s))"), std::string::npos) << log;
  EXPECT_EQ(log.find("inbox cleared (0"), std::string::npos) << log;
}

}  // namespace
}  // namespace quillon::tether

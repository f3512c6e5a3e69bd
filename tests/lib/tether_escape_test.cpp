// What Escape checks before it discards a waiting incoming tether item: an
// item waits, and the completion popup is not placed (Escape then belongs to
// the popup).
#include <gtest/gtest.h>

#include "lib/tether_router_steps.h"
#include "platform/macos/tap/popup_hover_state.h"
#include "tether/inbox/inbox_service.h"

namespace quillon::lib {
namespace {

TEST(TetherEscape, DiscardsOnlyWhileAnItemWaitsAndThePopupIsNotPlaced) {
  auto& inbox = tether::tether_inbox();
  auto& placed = platform::macos::popup_hover_state().placed;
  inbox.clear();
  EXPECT_FALSE(tether_escape_discards()) << "nothing waits";
  inbox.store("waiting", "Studio Mac");
  EXPECT_TRUE(tether_escape_discards());
  placed.store(true);
  EXPECT_FALSE(tether_escape_discards()) << "the placed popup takes Escape";
  placed.store(false);
  EXPECT_TRUE(tether_escape_discards());
  inbox.clear();
}

}  // namespace
}  // namespace quillon::lib

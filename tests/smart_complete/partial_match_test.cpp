// Tab without the popup: the best partial match of the last word expands
// through the expansion jobs in place of the word and the white space after
// it, counted in characters; nothing when nothing fits or the window policy
// blocks everything.
#include "fixture.h"

#include <thread>

#include "keyboard/hook_worker_pool.h"
#include "smart_complete/partial_match.h"

namespace quillon::smart_complete {
namespace {

using testing::Delivered;
using nlohmann::json;

class PartialMatch : public testing::StoreTest {
 protected:
  std::vector<Delivered> after_jobs() {
    for (int i = 0; i < 2000 && !keyboard::hook_worker_pool_idle(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return delivered();
  }
};

TEST_F(PartialMatch, TheBestMatchReplacesTheWordInCharacters) {
  write_snippets(json::array({snippet("s1", "signoff", "Best wishes"), snippet("s2", "olé!", "Olé")}));
  struct Case {
    const char* typed;
    bool taken;
    std::vector<Delivered> delivered;
  } cases[] = {
      {"hello sig", true, {{"Best wishes", 3}}},
      {"x olé ", true, {{"Olé", 4}}},
      {"nothing", false, {}},
      {"   ", false, {}},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard g(mu_);
      delivered_.clear();
    }
    keyboard::key_buffer_clear();
    type(c.typed);
    EXPECT_EQ(partial_match_tab(popup_visible_flag()), c.taken) << c.typed;
    EXPECT_EQ(after_jobs(), c.delivered) << c.typed;
    if (c.taken) {
      EXPECT_EQ(keyboard::key_buffer_read(), "") << c.typed;
    }
  }
  // Tab-accepted text never arms the undo.
  EXPECT_FALSE(keyboard::expansion_undoer_armed());
}

TEST_F(PartialMatch, ABlockingWindowRuleStopsIt) {
  write_snippets(json::array({snippet("s1", "signoff", "Best wishes")}));
  change_settings([](settings::Settings& s) {
    s.windowRulesEnabled = true;
    s.windowRulesGeneral.mode = "block_all";
  });
  type("sig");
  EXPECT_FALSE(partial_match_tab(popup_visible_flag()));
  EXPECT_TRUE(after_jobs().empty());
}

}  // namespace
}  // namespace quillon::smart_complete

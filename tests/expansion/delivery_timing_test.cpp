// The expansion timing line: phases summed per label in first-mark order, the
// tail, the keystroke that triggered the expansion, records that go stale,
// and the line an expansion job leaves through the module's own pipelines.
#include <gtest/gtest.h>

#include <regex>

#include "delivery_fixture.h"
#include "account/account_context.h"
#include "app/data_folder.h"
#include "expansion/expansion_jobs.h"
#include "expansion/delivery/expansion_timing.h"
#include "expansion/expansion_sources.h"
#include "keyboard/key_timing.h"
#include "lib/user_stores_wiring.h"
#include "shell/ipc_events.h"
#include "snippets/snippet_store.h"
#include "support/temp_dir.h"

namespace quillon::expansion::delivery_testing {
namespace {

using std::chrono::microseconds;

class TimingTest : public DeliveryTest {
 protected:
  void TearDown() override {
    expansion_timing_reset();
    DeliveryTest::TearDown();
  }
  std::string done_lines() {
    std::string out, text = log_.text();
    for (size_t at = text.find("[expansion] done "); at != std::string::npos; at = text.find("[expansion] done ", at + 1))
      out += text.substr(at, text.find('\n', at) - at) + "\n";
    return out;
  }
};

TEST_F(TimingTest, LineSumsPhasesAndTiesTheExpansionToItsKeystroke) {
  // The hook's key timing table: a key too old, the triggering key, and one
  // locked after the match.
  auto t0 = clock_->now();
  uint64_t old_key = keyboard::key_timing_begin(90, 90.2, t0 - std::chrono::seconds(11));
  keyboard::key_timing_set_locked(old_key, t0 - std::chrono::seconds(11));
  uint64_t key = keyboard::key_timing_begin(100, 100.4, t0 - milliseconds(2));
  keyboard::key_timing_set_locked(key, t0 - milliseconds(1));
  keyboard::key_timing_set_routed(key, t0 - microseconds(500));
  uint64_t later = keyboard::key_timing_begin(101, 101.0, t0 + milliseconds(1));
  keyboard::key_timing_set_locked(later, t0 + milliseconds(1));

  expansion_timing_begin("auto", t0);
  clock_->advance(microseconds(12340));
  expansion_timing_mark("a");
  clock_->advance(milliseconds(1));
  expansion_timing_mark("b");
  clock_->advance(milliseconds(2));
  expansion_timing_mark("a");
  expansion_timing_set_sizes(4, 120);
  expansion_timing_finish(true);
  EXPECT_EQ(done_lines(),
            "[expansion] done src=auto kind=- strategy=- path=- ok=true took_ms=15.3 del=4 out=120 restore_in=- "
            "class= control= exe= phases=a:14.3,b:1.0 key_at=" + std::to_string(key) +
                " pre=pipe:0.4,lock:1.0,t0:2.0,dec:1.5\n");

  // The keystroke left the table (newer keys, none locked yet): no keystroke
  // part; a tail shows the time after the last mark. Finishing twice writes
  // one line.
  for (size_t i = 0; i < keyboard::kKeyTimingCapacity; ++i) keyboard::key_timing_begin(200, 200.0, clock_->now());
  expansion_timing_begin("tab", clock_->now());
  expansion_timing_set_strategy(ExpansionStrategy::UnicodeInput);
  expansion_timing_set_method("unicode");
  clock_->advance(microseconds(300));
  expansion_timing_finish(false);
  expansion_timing_finish(true);
  std::string lines = done_lines();
  EXPECT_NE(lines.find("src=tab kind=- strategy=UnicodeInput path=unicode ok=false took_ms=0.3 del=0 out=0 "
                       "restore_in=- class= control= exe= phases=tail:0.3\n"),
            std::string::npos)
      << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
}

TEST_F(TimingTest, StaleRecordIsReplacedByAnOtherRecord) {
  expansion_timing_begin("menu", clock_->now());
  clock_->advance(std::chrono::seconds(29));
  expansion_timing_ensure();
  expansion_timing_finish(true);
  expansion_timing_begin("menu", clock_->now());
  clock_->advance(std::chrono::seconds(30));
  expansion_timing_ensure();
  expansion_timing_finish(true);
  std::string lines = done_lines();
  EXPECT_NE(lines.find("src=menu"), std::string::npos) << lines;
  EXPECT_NE(lines.find("src=other"), std::string::npos) << lines;
}

// A snippet job through the module's own pipelines: the word is typed after the
// trigger is deleted, the line carries the job's phases, the use is counted
// and the front end hears of it.
TEST_F(TimingTest, SnippetJobThroughTheOwnPipelines) {
  auto dir = app::app_data_dir();
  std::filesystem::create_directories(dir);
  quillon::testing::write_file(dir / "snippets.json", R"({"snippets": [{"id": "s1", "name": "n", "abbreviation": "sig",
      "content": "Regards", "tags": [], "createdAt": "2024-01-01T00:00:00+00:00",
      "updatedAt": "2024-01-01T00:00:00+00:00", "useCount": 2}], "settings": {}})");
  snippets::snippets_store_reset();
  expansion_connect({});  // the module's own pipelines
  launch("hi sig ");
  uint64_t seq = shell::event_log_after(0).empty() ? 0 : shell::event_log_after(0).back().seq;

  SnippetExpansionRequest r;
  r.content = "Regards";
  r.trigger = "sig";
  r.snippet_id = "s1";
  r.started = clock_->now();
  r.delete_count = 4;
  drive([&] { snippet_expansion_job(r); });

  EXPECT_EQ(field_text(), "hi Regards");
  std::regex line(
      R"(done src=auto kind=text strategy=UnicodeInput path=unicode ok=true took_ms=[0-9.]+ del=4 out=7 )"
      R"(restore_in=- class= control= exe= phases=wait:[0-9.]+,vars:[0-9.]+,prep:[0-9.]+,bksp:[0-9.]+,type:[0-9.]+)");
  EXPECT_TRUE(std::regex_search(done_lines(), line)) << done_lines();
  auto snippet = snippets::snippet_by_id("s1");
  ASSERT_TRUE(snippet.ok() && snippet->has_value());
  EXPECT_EQ((*snippet)->useCount, 3u);
  // Counted in memory: the expansion wrote nothing. The account's end writes
  // the count.
  const auto stored = [&] { return nlohmann::json::parse(quillon::testing::read_file(dir / "snippets.json")); };
  EXPECT_EQ(stored()["snippets"][0]["useCount"], 2);
  lib::account_services_wire();
  account::context_stop();
  account::services_clear();
  EXPECT_EQ(stored()["snippets"][0]["useCount"], 3);
  auto events = shell::event_log_after(seq);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "expand-snippet");
  EXPECT_EQ(events.back().payload, (nlohmann::json{{"snippet_id", "s1"}, {"content", "Regards"}, {"chars_to_delete", 4}}));
  snippets::snippets_store_reset();
}

}  // namespace
}  // namespace quillon::expansion::delivery_testing

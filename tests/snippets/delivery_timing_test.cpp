// The expansion timing line: phases summed per label in first-mark order, the
// tail, the keystroke that triggered the expansion, records that go stale,
// and the line an expansion job leaves through the installed pipelines.
#include <gtest/gtest.h>

#include <regex>

#include "delivery_fixture.h"
#include "expansion/expansion_jobs.h"
#include "keyboard/expansion_pipeline.h"
#include "shell/ipc_events.h"
#include "expansion/delivery/delivery_hooks.h"
#include "expansion/delivery/expansion_delivery_install.h"
#include "expansion/delivery/expansion_timing.h"
#include "snippets/snippet_store.h"
#include "support/temp_dir.h"

namespace quillon::snippets::delivery_testing {
namespace {

using std::chrono::microseconds;

class TimingTest : public DeliveryTest {
 protected:
  void TearDown() override {
    delivery_hooks_install({});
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
  auto t0 = clock_->now();
  KeystrokeTraceEntry old_key{6, t0 - std::chrono::seconds(11), 90, 90.2, t0 - std::chrono::seconds(11), {}};
  KeystrokeTraceEntry key{7, t0 - milliseconds(2), 100, 100.4, t0 - milliseconds(1), t0 - microseconds(500)};
  KeystrokeTraceEntry later{8, t0 + milliseconds(1), 101, 101.0, t0 + milliseconds(1), {}};  // locked after the match
  std::vector<KeystrokeTraceEntry> ring{old_key, key, later};
  DeliveryHooks hooks;
  hooks.keystroke_trace_read = [&ring] { return ring; };
  delivery_hooks_install(hooks);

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
            "class= control= exe= phases=a:14.3,b:1.0 key_at=7 pre=pipe:0.4,lock:1.0,t0:2.0,dec:1.5\n");

  // The keystroke left the ring: no keystroke part; a tail shows the time
  // after the last mark. Finishing twice writes one line.
  expansion_timing_begin("tab", clock_->now());
  ring.clear();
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

// A snippet job through the installed pipelines: the word is typed after the
// trigger is deleted, the line carries the job's phases, the use is counted
// and the front end hears of it.
TEST_F(TimingTest, SnippetJobThroughTheInstalledPipelines) {
  auto dir = std::filesystem::path(std::getenv("ZORVA_DATA_ROOT")) / "quillex";
  std::filesystem::create_directories(dir);
  quillon::testing::write_file(dir / "snippets.json", R"({"snippets": [{"id": "s1", "name": "n", "abbreviation": "sig",
      "content": "Regards", "tags": [], "createdAt": "2024-01-01T00:00:00+00:00",
      "updatedAt": "2024-01-01T00:00:00+00:00", "useCount": 2}], "settings": {}})");
  snippets_store_reset();
  keyboard::expansion_pipelines_reset();
  expansion_delivery_install();
  launch("hi sig ");
  uint64_t seq = shell::event_log_after(0).empty() ? 0 : shell::event_log_after(0).back().seq;

  keyboard::SnippetExpansionRequest r;
  r.content = "Regards";
  r.trigger = "sig";
  r.snippet_id = "s1";
  r.started = clock_->now();
  r.delete_count = 4;
  drive([&] { keyboard::snippet_expansion_job(r); });
  keyboard::expansion_pipelines_reset();

  EXPECT_EQ(field_text(), "hi Regards");
  std::regex line(
      R"(done src=auto kind=text strategy=UnicodeInput path=unicode ok=true took_ms=[0-9.]+ del=4 out=7 )"
      R"(restore_in=- class= control= exe= phases=wait:[0-9.]+,vars:[0-9.]+,prep:[0-9.]+,bksp:[0-9.]+,type:[0-9.]+)");
  EXPECT_TRUE(std::regex_search(done_lines(), line)) << done_lines();
  auto snippet = snippet_by_id("s1");
  ASSERT_TRUE(snippet.ok() && snippet->has_value());
  EXPECT_EQ((*snippet)->useCount, 3u);
  auto events = shell::event_log_after(seq);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "expand-snippet");
  EXPECT_EQ(events.back().payload, (nlohmann::json{{"snippet_id", "s1"}, {"content", "Regards"}, {"chars_to_delete", 4}}));
  snippets_store_reset();
}

}  // namespace
}  // namespace quillon::snippets::delivery_testing

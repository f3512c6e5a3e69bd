// Assembling the text from the builder's answers, the expansion thread's
// delivery and event, and the focus hand-back to the application the form
// was opened over.
#include <thread>

#include "fixture.h"
#include "../platform_macos/desktop_session_log.h"
#include "expansion/expansion_check.h"
#include "expansion/expansion_sources.h"
#include "expansion/genius_form.h"
#include "genius/genius_assembly.h"
#include "genius/genius_builder.h"
#include "genius/genius_edit.h"
#include "account/account_context.h"
#include "typing_feedback/account_service.h"
#include "typing_feedback/time_saved.h"
#include "platform/host/apps.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "shell/ipc_events.h"

namespace quillon::genius {
namespace {

using nlohmann::json;

// The record as the next account finds it: the account's context ends.
void time_saved_fresh() {
  quillon::account::services_clear();
  quillon::typing_feedback::typing_feedback_account_wire();
  quillon::account::context_destroy();
}


TEST(GeniusAssembly, AnswersFillTheirSegmentsAndBadOnesContributeNothing) {
  auto tpl = genius_template_parse("Hi $(input:Name:text)! (a: x/b: y) and (c: z) $(calc:T:p,q:p*q:1).");
  struct Case {
    const char* name;
    json selections;
    std::string expected;
  };
  const Case cases[] = {
      {"all answered", json::array({"Ann", 1, 0, {{"p", 2}, {"q", 1.5}}}), "Hi Ann! y and z 3.0."},
      {"none", json::array(), "Hi !  and  ."},
      {"short", json::array({"Ann", 0}), "Hi Ann! x and  ."},
      {"numbers as input", json::array({2.5, 0, 0, {{"p", 1}, {"q", 1}}}), "Hi 2.5! x and z 1.0."},
      {"wrongly typed", json::array({true, "1", -1, "no object"}), "Hi !  and  ."},
      {"choice out of range, float index", json::array({"A", 2, 0.0, {{"p", 1}}}), "Hi A!  and  ERROR."},
      {"over-long", json::array({"A", 0, 0, {{"p", 1}, {"q", 2}, {"r", 9}}, "extra", 7}), "Hi A! x and z 2.0."},
  };
  for (const auto& c : cases) {
    std::vector<json> sel(c.selections.begin(), c.selections.end());
    EXPECT_EQ(genius_assemble(tpl, sel), c.expected) << c.name;
  }
}

TEST(GeniusAssembly, NumbersInTheirShortestPlainForm) {
  const std::pair<double, const char*> cases[] = {
      {3, "3"}, {2.5, "2.5"}, {-0.1, "-0.1"}, {1e21, "1000000000000000000000"}, {1.5e-7, "0.00000015"}, {0, "0"}};
  for (auto [v, text] : cases) EXPECT_EQ(number_plain_text(v), text) << v;
}

struct Delivered {
  std::string text;
  uint64_t deleted = 0;
};

class Builder : public testing::GeniusTest {
 protected:
  void SetUp() override {
    GeniusTest::SetUp();
    core::set_clock(nullptr);  // the thread's short waits pass in real time
    expansion::ExpansionParts parts;
    parts.delivery.cursor_expansion_run = [this](std::string_view text, uint64_t n) -> core::Status {
      std::lock_guard g(mu_);
      delivered_.push_back({std::string(text), n});
      return fail_ ? core::Status(core::err("posting failed")) : core::Status();
    };
    expansion::expansion_connect(std::move(parts));
    platform::host::apps_reset();
    platform::macos::frontmost_app_reset();
    platform::macos::main_thread_set_poster([](std::function<void()> work) {
      work();
      return true;
    });
  }
  void TearDown() override {
    genius_threads().wait_idle();
    expansion::expansion_connect({});
    expansion::genius_form_set(false);
    expansion::genius_target_pid().store(0);
    platform::macos::main_thread_set_poster(nullptr);
    platform::macos::frontmost_app_reset();
    platform::host::apps_reset();
    GeniusTest::TearDown();
  }
  int32_t launch(const std::string& name) {
    platform::host::AppLaunch l;
    l.bundle_id = "com.example." + name;
    l.name = name;
    auto pid = platform::host::apps_launch(l);
    EXPECT_TRUE(pid.ok());
    return *pid;
  }
  std::vector<json> events(const std::string& name) {
    std::vector<json> out;
    for (const auto& e : shell::event_log_after(0))
      if (e.name == name) out.push_back(e.payload);
    return out;
  }

  std::mutex mu_;
  std::vector<Delivered> delivered_;
  bool fail_ = false;
};

TEST_F(Builder, ExpansionDeliversTheAnswersCountsTheUseAndTellsThePages) {
  write_store(json::array({genius("g1", "sig", {{"template", "  Dear $(input:Name:text)  "}})}));
  expansion::genius_form_set(true);
  expansion::genius_builder_open().store(true);
  EXPECT_EQ(genius_expand("nope", {}, 4).error(), "Genius snippet not found: nope");

  auto before = shell::event_log_after(0).size();
  GeniusExpansion e{"g1", "  Dear Ann  ", 4, true, false, false};
  genius_builder_expansion_thread(e);
  {
    std::lock_guard g(mu_);
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(delivered_[0].text, "Dear Ann");  // trimmed
    EXPECT_EQ(delivered_[0].deleted, 4u);
  }
  EXPECT_FALSE(expansion::genius_builder_open().load());
  EXPECT_FALSE(expansion::genius_form_active().load());
  EXPECT_EQ(genius_snippet_get("g1")->value().useCount, 1u);
  auto expanded = events("expand-snippet");
  ASSERT_FALSE(expanded.empty());
  EXPECT_GT(shell::event_log_after(0).size(), before);
  EXPECT_EQ(expanded.back(), (json{{"snippet_id", "g1"}, {"content", "Dear Ann"}, {"chars_to_delete", 0}}));
  EXPECT_EQ(shell::event_log_after(0).back().payload_text, R"({"snippet_id":"g1","content":"Dear Ann","chars_to_delete":0})")
      << "the members in their order";

  // A failed delivery counts nothing and tells nobody.
  fail_ = true;
  genius_builder_expansion_thread(e);
  EXPECT_EQ(genius_snippet_get("g1")->value().useCount, 1u);
  EXPECT_EQ(events("expand-snippet").size(), expanded.size());
}

TEST_F(Builder, TheExpandCommandAssemblesFromTheStoredTemplate) {
  write_store(json::array({genius("g1", "sig", {{"template", "Hi $(input:Name:text)!"}})}));
  ASSERT_TRUE(genius_expand("g1", {json("Ann")}, 4));
  genius_threads().wait_idle();
  std::lock_guard g(mu_);
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].text, "Hi Ann!");
  EXPECT_EQ(delivered_[0].deleted, 4u);
}

TEST_F(Builder, TheExpandCommandCreditsTheTimeSavedBeyondTheTrigger) {
  time_saved_fresh();
  write_store(json::array({genius("g1", "sig", {{"template", "Hi $(input:Name:text)!"}}),
                           genius("g2", "long", {{"template", "$(input:X:text)"}})}));
  // "Hi Ann!" is 7 characters in place of the 4 typed: 3 saved at 200 per minute.
  ASSERT_TRUE(genius_expand("g1", {json("Ann")}, 4));
  genius_threads().wait_idle();
  auto stats = typing_feedback::time_saved_stats();
  EXPECT_EQ(stats.expansion_count, 1u);
  EXPECT_DOUBLE_EQ(stats.total_seconds, 3 / typing_feedback::kDefaultKeysPerMinute * 60);
  // A text no longer than what was typed saves nothing.
  ASSERT_TRUE(genius_expand("g2", {json("ab")}, 4));
  genius_threads().wait_idle();
  EXPECT_EQ(typing_feedback::time_saved_stats().expansion_count, 1u);
  // A missing snippet credits nothing either.
  EXPECT_FALSE(genius_expand("nope", {}, 0));
  EXPECT_EQ(typing_feedback::time_saved_stats().expansion_count, 1u);
  time_saved_fresh();
}

TEST_F(Builder, FocusGoesBackToTheOriginAndAQuitOriginEndsTheWait) {
  quillon::testing::SessionLogCapture log;
  int32_t origin = launch("Editor");
  platform::macos::frontmost_app_observer_register();
  expansion::genius_form_set(true);  // records the application in front
  EXPECT_EQ(expansion::genius_target_pid().load(), origin);
  int32_t other = launch("Other");
  ASSERT_EQ(platform::macos::front_pid(), other);

  genius_builder_closed();  // no shell handle here: hand back directly
  genius_origin_refocus();
  EXPECT_EQ(platform::macos::front_pid(), origin);
  EXPECT_FALSE(expansion::genius_form_active().load());

  expansion::genius_target_pid().store(origin + 1000);  // an application that quit
  auto start = std::chrono::steady_clock::now();
  genius_origin_refocus();
  EXPECT_GE(std::chrono::steady_clock::now() - start, kRefocusLimit);
  EXPECT_EQ(log.count("mac/ax", "origin app pid " + std::to_string(origin + 1000) + " not frontmost after 800 ms"), 1);
}

}  // namespace
}  // namespace quillon::genius

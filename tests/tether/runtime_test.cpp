// The tether runtime on the manual clock against the local backend: when a
// reconcile starts a run (the 300-s freshness, the 60-s back-off, forced
// runs, one run at a time), withdrawing, a late answer after a reset, the
// status record and the pairing prompt.
#include <deque>
#include <functional>

#include "core/rfc3339.h"
#include "core/clock.h"
#include "backend.h"
#include "fixture.h"
#include "support/temp_dir.h"
#include "settings/store/settings_store.h"
#include "tether/commands.h"
#include "tether/identity/device_identity.h"
#include "tether/lan/lan_side.h"
#include "tether/pairs/registry.h"
#include "tether/prompt/prompt.h"
#include "tether/mod/threads.h"
#include "tether/push/file_service.h"
#include "tether/mod/runtime.h"
#include "tether/mod/status.h"
#include "tether/state_files.h"
#include "tether/tether_parts.h"

namespace quillon::tether {
namespace {

using nlohmann::json;

class Runtime : public test::TetherFiles {
 protected:
  void SetUp() override {
    TetherFiles::SetUp();
    core::set_clock(clock_);
    backend_.start(data());
    user_ = backend_.account("a@example.com", "tok-self", "fp-self");
    settings::settings_store_reset_for_testing();
    set_enabled(true);
    sign_in(user_, "tok-self");
    auth::auth_session_set({user_, "a@example.com", "tok-self", "fp-self", core::format_rfc3339(clock_->utc_now())});
    tether_state_files_reset_for_testing();
    TetherParts p;
    p.spawn = [this](std::function<void()> task) {
      queue_.push_back(std::move(task));
      return core::Status{};
    };
    p.start_ticker = [this](std::chrono::seconds period, std::function<void()>) {
      ++tickers_;
      EXPECT_EQ(period, std::chrono::seconds(60));
      return core::Status{};
    };
    p.app_running = [] { return true; };
    p.emit_to_all = [this](std::string_view event, const nlohmann::ordered_json& payload) {
      if (event == "tether-status") statuses_.push_back(payload);
    };
    p.prompt_window.open = [this]() -> core::Result<bool> { return window_visible_; };
    p.prompt_window.bring_up = [this] { window_visible_ = true; ++brought_up_; };
    p.prompt_window.focus = [] {};
    p.prompt_window.notify = [] {};
    p.prompt_window.close = [this] { window_visible_ = false; };
    p.lan_start = [](const SessionKeysPtr& keys, uint64_t) -> core::Result<LanSide> { return LanSide{keys, nullptr, nullptr, {}, std::nullopt}; };
    p.relay_run = [this](uint64_t generation) { relay_runs_.push_back(generation); };
    p.relay_stop = [this] { ++relay_stops_; };
    tether_parts_set(p);
    tether_runtime_reset_for_testing();
  }
  void TearDown() override {
    tether_runtime_reset_for_testing();
    tether_prompt_threads().wait_idle();
    tether_parts_set({});
    settings::settings_store_reset_for_testing();
    core::set_clock(nullptr);
    TetherFiles::TearDown();
  }
  // The relay stays off: its tasks would mix with the runs these tests count.
  void set_enabled(bool on) {
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok());
    s->tetherEnabled = on;
    s->tetherRelayEnabled = false;
    ASSERT_TRUE(settings::settings_commit(*s).ok());
  }
  // Runs the queued tasks (and any they queue); how many ran.
  size_t run_queued() {
    size_t n = 0;
    while (!queue_.empty()) {
      auto t = std::move(queue_.front());
      queue_.pop_front();
      t();
      ++n;
    }
    tether_prompt_threads().wait_idle();
    return n;
  }
  void advance(int seconds) { clock_->advance(std::chrono::seconds(seconds)); }
  // Another device of the account in the phone book, announced now.
  json other_device(const std::string& fp, const std::string& label) {
    return {{"device_fingerprint", fp}, {"label", label}, {"pubkey", "UHViS2V5"}, {"os", "macos"},
            {"announced_at", "t"}, {"announcedUnix", static_cast<int64_t>(std::time(nullptr))}};
  }
  void put_others(std::vector<json> devices) {
    json book;
    book["accounts"][user_] = devices;
    backend_.put_phone_book(book);
  }

  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  test::Backend backend_;
  std::string user_;
  std::deque<std::function<void()>> queue_;
  int tickers_ = 0;
  std::vector<nlohmann::ordered_json> statuses_;
  bool window_visible_ = false;
  int brought_up_ = 0;
  std::vector<uint64_t> relay_runs_;
  int relay_stops_ = 0;
};

TEST_F(Runtime, AnnouncesAndRenewsOnlyWhenTheAnnouncementIsStale) {
  tether_reconcile(false);
  EXPECT_EQ(tickers_, 1);
  ASSERT_GE(run_queued(), 1u);
  ASSERT_TRUE(tether_announced());
  auto book = backend_.phone_book()["accounts"][user_];
  ASSERT_EQ(book.size(), 1u);
  EXPECT_EQ(book[0]["device_fingerprint"], "fp-self");
  EXPECT_FALSE(book[0].contains("device_key")) << "no zcrypt key, no identity, no certificate";
  EXPECT_NE(log().find("session key pair generated"), std::string::npos);
  EXPECT_NE(log().find("announced: peers=0"), std::string::npos);

  advance(299);
  tether_reconcile(false);
  EXPECT_EQ(run_queued(), 0u) << "299 s: still fresh";
  advance(1);
  tether_reconcile(false);
  EXPECT_GE(run_queued(), 1u) << "300 s: renewed";
  EXPECT_EQ(tickers_, 1) << "the ticker starts once";
  // A forced reconcile runs whatever the age; two at once make one run.
  tether_reconcile(true);
  tether_reconcile(true);
  EXPECT_EQ(run_queued(), 1u);
}

TEST_F(Runtime, AFailedRunBacksOffSixtySecondsUnlessForced) {
  backend_.faults({{"tether", {{"announce", {{"status", 500}, {"body", {{"success", false}, {"error_code", "E"}, {"message", "m"}}}}}}}});
  tether_reconcile(false);
  run_queued();
  EXPECT_FALSE(tether_announced());
  EXPECT_EQ(tether_last_error(), std::optional<std::string>("server 500 E: m"));
  ASSERT_FALSE(statuses_.empty());
  EXPECT_EQ(statuses_.back()["lastError"], "server 500 E: m");
  EXPECT_NE(log().find("announce failed: server 500 E: m"), std::string::npos);

  advance(59);
  tether_reconcile(false);
  EXPECT_EQ(run_queued(), 0u);
  backend_.faults(json::object());
  advance(1);
  tether_reconcile(false);
  EXPECT_GE(run_queued(), 1u);
  EXPECT_TRUE(tether_announced());
  EXPECT_EQ(tether_last_error(), std::nullopt);

  backend_.faults({{"tether", {{"announce", {{"status", 500}, {"body", {{"success", false}}}}}}}});
  tether_reconcile(true);
  run_queued();
  tether_reconcile(true);
  EXPECT_GE(run_queued(), 1u) << "a forced reconcile ignores the back-off";
}

TEST_F(Runtime, WithdrawsOnceWhenSwitchedOffAndNeverWhenSignedOut) {
  tether_reconcile(false);
  run_queued();
  ASSERT_TRUE(tether_announced());
  set_enabled(false);
  tether_reconcile(false);
  run_queued();
  EXPECT_FALSE(tether_announced());
  EXPECT_TRUE(backend_.phone_book()["accounts"][user_].empty());
  EXPECT_NE(log().find("withdrawn"), std::string::npos);
  tether_reconcile(false);
  EXPECT_EQ(run_queued(), 0u);

  set_enabled(true);
  tether_reconcile(true);
  run_queued();
  ASSERT_TRUE(tether_announced());
  set_enabled(false);
  auth::auth_session_clear();
  tether_reconcile(true);
  EXPECT_EQ(run_queued(), 0u) << "a withdraw needs a session";
}

TEST_F(Runtime, AnAnswerAfterAResetIsDropped) {
  put_others({other_device("fp-b", "B")});
  tether_reconcile(true);
  tether_reset_all();
  run_queued();
  EXPECT_FALSE(tether_announced());
  EXPECT_TRUE(tether_peers_snapshot().empty());
  // The next reconcile starts afresh.
  tether_reconcile(false);
  run_queued();
  EXPECT_TRUE(tether_announced());
  EXPECT_EQ(tether_peers_snapshot().size(), 1u);
}

TEST_F(Runtime, TheKeysArrivalAddsTheCertificateAndLoadsTheAnswers) {
  tether_reconcile(false);
  run_queued();
  ASSERT_FALSE(backend_.phone_book()["accounts"][user_][0].contains("device_key"));
  EXPECT_FALSE(tether_pairs_loaded());
  hold_key();
  tether_zcrypt_key_arrived();
  run_queued();
  EXPECT_TRUE(tether_pairs_loaded());
  auto entry = backend_.phone_book()["accounts"][user_][0];
  ASSERT_TRUE(entry.contains("device_key"));
  auto own = tether_identity_cached();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(entry["device_key"], tether_key_text(own->public_key));
}

TEST_F(Runtime, TheRelayRunsOnceWhileOnAndStopsWhenSwitchedOff) {
  tether_reconcile(false);
  run_queued();
  ASSERT_TRUE(tether_session_keys());
  auto s = *settings::settings_current();
  s.tetherRelayEnabled = true;
  ASSERT_TRUE(settings::settings_commit(s).ok());
  tether_start_transports();
  tether_start_transports();
  EXPECT_EQ(queue_.size(), 1u) << "one relay task at a time";
  const uint64_t generation = tether_relay_generation();
  run_queued();
  EXPECT_EQ(relay_runs_, std::vector<uint64_t>{generation});
  s.tetherRelayEnabled = false;
  ASSERT_TRUE(settings::settings_commit(s).ok());
  const int stops = relay_stops_;
  tether_start_transports();
  EXPECT_EQ(relay_stops_, stops + 1);
  EXPECT_GT(tether_relay_generation(), generation) << "a stop ends the running task's generation";
  EXPECT_TRUE(queue_.empty());
}

TEST_F(Runtime, AStartRefusedWhileTheOldTaskWindsDownTakesEffectWhenItEnds) {
  tether_reconcile(false);
  run_queued();
  ASSERT_TRUE(tether_session_keys());
  auto s = *settings::settings_current();
  s.tetherRelayEnabled = true;
  ASSERT_TRUE(settings::settings_commit(s).ok());
  tether_start_transports();
  ASSERT_EQ(queue_.size(), 1u);
  const uint64_t first = tether_relay_generation();
  tether_relay_stop();
  tether_start_transports();
  EXPECT_EQ(queue_.size(), 1u) << "refused while the old task has not ended";
  EXPECT_EQ(run_queued(), 2u) << "the old task, then exactly one new one";
  EXPECT_EQ(relay_runs_, (std::vector<uint64_t>{first, first + 1}));
  EXPECT_EQ(tether_relay_state(), 0) << "the fake task never connected";
}

TEST_F(Runtime, AtACleanExitTheRelayEndsAndNothingStartsAgainNorLogsAnError) {
  tether_reconcile(false);
  run_queued();
  auto s = *settings::settings_current();
  s.tetherRelayEnabled = true;
  ASSERT_TRUE(settings::settings_commit(s).ok());
  // The exit as the program runs it: tether stops, then the run time shuts
  // down and refuses work, then the relay task (queued here) ends.
  bool shut = false;
  auto parts = tether_parts();
  parts.spawn = [this, &shut](std::function<void()> task) -> core::Status {
    if (shut) return core::err("the asynchronous run time has shut down");
    queue_.push_back(std::move(task));
    return core::Status{};
  };
  tether_parts_set(parts);
  struct Order {
    const char* name;
    bool shut_before_the_task_ends;
  } orders[] = {{"the run time still up as the task ends", false}, {"the run time already down", true}};
  for (const auto& o : orders) {
    SCOPED_TRACE(o.name);
    tether_runtime_reset_for_testing();
    shut = false;
    tether_reconcile(false);
    run_queued();  // the announcement, and a relay task that ends at once
    ASSERT_TRUE(tether_session_keys());
    tether_start_transports();
    ASSERT_EQ(queue_.size(), 1u) << "the relay task";
    relay_runs_.clear();
    tether_stop_for_exit();
    shut = o.shut_before_the_task_ends;
    run_queued();
    tether_reconcile(true);
    tether_start_transports();
    EXPECT_EQ(relay_runs_.size(), 1u) << "no relay task after the one that ended";
    EXPECT_TRUE(queue_.empty());
  }
  const std::string text = log();
  EXPECT_EQ(text.find("could not start"), std::string::npos) << text;
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
}

// A file coming in when tether stops, or when the account goes, is dropped
// with its part file, and the receive badge ends as failed.
TEST_F(Runtime, StoppingOrResettingDropsIncomingFiles) {
  quillon::testing::TempDir folder;
  auto s = *settings::settings_current();
  s.tetherFileFolder = folder.path().string();
  ASSERT_TRUE(settings::settings_commit(s).ok());
  struct Way {
    const char* name;
    std::function<void()> stop;
  } ways[] = {
      {"tether switched off", [this] {
         set_enabled(false);
         tether_reconcile(false);
       }},
      {"the account reset", [] { tether_reset_all(); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    set_enabled(true);
    const SessionPeer from{"fp-b", 1, [](const TetherMessage&) { return core::Status{}; }};
    tether_file_receiver().offer(from, {7, 10, 0, "doc.txt"});
    tether_file_receiver().chunk(from, {7, "abc"});
    ASSERT_EQ(tether_file_receiver().running(), 1u);
    ASSERT_TRUE(std::filesystem::exists(folder.path() / "doc.txt.7.part"));
    w.stop();
    EXPECT_EQ(tether_file_receiver().running(), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "doc.txt.7.part"));
    const auto badge = tether_transfer_record();
    EXPECT_EQ(badge.state, TransferState::Failed);
    EXPECT_EQ(badge.dir, TransferDir::Receive);
    // The badge's hide waits 950 ms on the test clock.
    ASSERT_TRUE(clock_->await_waiters(1));
    advance(1);
    tether_work_threads().wait_idle();
  }
}

// A redial clears every sighting's back-off: its last attempt and its count
// of failed dials, so the next failure waits 5 s again, not 60.
TEST_F(Runtime, ARedialForgetsTheBackOff) {
  int dials = 0;
  auto parts = tether_parts();
  parts.lan_start = [&dials](const SessionKeysPtr& keys, uint64_t) -> core::Result<LanSide> {
    return LanSide{keys, nullptr, [&dials] { ++dials; }, {}, std::nullopt};
  };
  tether_parts_set(parts);
  auto keys = std::make_shared<SessionKeyPair>();
  ASSERT_TRUE(lan_side_start(keys).ok());
  LanSighting seen;
  seen.last_attempt = core::clock().now();
  seen.failures = 4;
  lan_sighting_put("0123456789abcdef", seen);
  tether_redial_now();
  auto after = lan_sighting("0123456789abcdef");
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->last_attempt.has_value());
  EXPECT_EQ(after->failures, 0u);
  EXPECT_EQ(dials, 1);
  tether_shutdown();
}

TEST_F(Runtime, StatusKeysInOrder) {
  auto s = tether_status_build();
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "announced", "deviceLabel", "peers", "lan", "pairing", "pairsLoaded",
                                            "saved", "relay", "ownKeyNumber", "pinnedKeyNumbers", "lastError"}));
  EXPECT_EQ(s["relay"], "off");
  EXPECT_TRUE(s["ownKeyNumber"].is_null());
}

TEST_F(Runtime, StatusReadsPairingAndTheNetworkTables) {
  put_others({other_device("fp-b", "B"), {{"device_fingerprint", "fp-c"}, {"label", "C"}, {"pubkey", "not base64"}, {"os", "linux"},
                                          {"announcedUnix", static_cast<int64_t>(std::time(nullptr))}}});
  hold_key();
  tether_reconcile(false);
  run_queued();
  lan_sighting_put(tether_key_id(*tether_key_decode("UHViS2V5KioqKioqKioqKioqKioqKioqKioqKioqKio=")), {});
  auto s = tether_status_build();
  ASSERT_EQ(s["peers"].size(), 2u);
  EXPECT_TRUE(s["peers"][1]["device_key"].is_null());
  EXPECT_EQ(s["pairing"], nlohmann::ordered_json({"pending", "pending"}));
  EXPECT_EQ(s["lan"][1]["onLan"], false) << "an undecodable key is never on the network";
  EXPECT_EQ(s["lan"][0]["awaitingPeer"], false);
  EXPECT_TRUE(s["pairsLoaded"].get<bool>());
  EXPECT_FALSE(s["ownKeyNumber"].is_null());
  // "never" shows no pinned key number and a saved answer.
  auto decided = tether_pair_decide_command("fp-b", PairAnswer::Never);
  ASSERT_TRUE(decided.ok()) << decided.error();
  EXPECT_EQ((*decided)["pairing"][0], "never");
  EXPECT_TRUE((*decided)["pinnedKeyNumbers"][0].is_null());
  EXPECT_EQ((*decided)["saved"][0]["decision"], "never");
}

TEST_F(Runtime, ThePromptAsksAboutOneDeviceAtATime) {
  put_others({other_device("fp-a", "A")});
  hold_key();
  tether_reconcile(false);
  run_queued();
  auto v = tether_prompt_view();
  ASSERT_FALSE(v.is_null());
  EXPECT_EQ(v.dump(), R"({"kind":"pair","deviceFingerprint":"fp-a","label":"A","os":"macos","queued":0,"changed":false})");
  EXPECT_EQ(brought_up_, 1);
  EXPECT_NE(log().find("pairing prompt for fp-a"), std::string::npos);

  // B shows up while A is asked about: the prompt stays on A.
  put_others({other_device("fp-b", "B"), other_device("fp-a", "A")});
  ASSERT_TRUE(tether_peers_refresh().ok());
  run_queued();
  EXPECT_EQ(tether_prompt_view()["deviceFingerprint"], "fp-a");
  EXPECT_EQ(tether_prompt_view()["queued"], 1);

  ASSERT_TRUE(tether_pair_decide_command("fp-a", PairAnswer::Yes).ok());
  tether_prompt_threads().wait_idle();
  EXPECT_EQ(tether_prompt_view()["deviceFingerprint"], "fp-b");
  EXPECT_EQ(tether_prompt_view()["queued"], 0);
  ASSERT_TRUE(tether_pair_decide_command("fp-b", PairAnswer::No).ok());
  tether_prompt_threads().wait_idle();
  EXPECT_TRUE(tether_prompt_view().is_null());
  EXPECT_FALSE(window_visible_) << "nothing left to ask: the window closes";

  // A pick takes precedence over a pairing question.
  auto pick = std::make_shared<PickRequest>();
  pick->text = "h\u00e9llo";
  pick->targets = {{"a", "fp-a", "A", "macos"}};
  tether_pick_request_put(pick);
  auto view = tether_prompt_view();
  EXPECT_EQ(view["kind"], "pick");
  EXPECT_EQ(view["chars"], 5);
  EXPECT_TRUE(view["files"].is_null());
  EXPECT_EQ(tether_files_count_text({"/x/a.txt", "/x/b", "/x/c"}), "3 items");
  EXPECT_EQ(tether_files_count_text({"/x/a.txt"}), "a.txt");
  tether_prompt_close();
  EXPECT_TRUE(tether_prompt_view().is_null());
}

TEST_F(Runtime, AnswersNeedTheKeyAndAWordOfTheFour) {
  tether_reconcile(false);
  run_queued();
  auto r = tether_pair_decide_command("fp-a", PairAnswer::Yes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "pairing answers not loaded yet (Z-Crypt key missing)");
  auto parse = [](const std::string& text) {
    auto v = core::parse_json(text, core::JsonForm::Value);
    return pair_answer_from_json(*v);
  };
  EXPECT_EQ(*parse(R"("forget")"), PairAnswer::Forget);
  EXPECT_EQ(*parse(R"({"never":null})"), PairAnswer::Never);
  EXPECT_EQ(parse(R"("maybe")").error().message, "unknown variant `maybe`, expected one of `yes`, `no`, `never`, `forget`");
  EXPECT_FALSE(parse("1").ok());
  EXPECT_FALSE(parse(R"({"yes":null,"no":null})").ok());
}

}  // namespace
}  // namespace quillon::tether

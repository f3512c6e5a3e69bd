// USB sign-in: the pending offer, the workers and their events, against the
// local backend with a key enrolled there.
#include <gmock/gmock.h>

#include <thread>

#include "../auth/account_fixture.h"
#include "auth/sign_in.h"
#include "shell/ipc_events.h"
#include "usb_login/usb_credential.h"
#include "usb_login/usb_login_threads.h"
#include "usb_login/usb_login_offer.h"
#include "usb_login/usb_login_parts.h"
#include "usb_login/usb_login_watcher.h"
#include "usb_login/usb_login_worker.h"

namespace quillon::usb_login {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using quillon::testing::read_file;

class UsbSignInTest : public auth::testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    start_backend();
    add_user("lee@example.com", "lee-password");
    app::session_log_init();
    seq_ = last_seq();
  }
  void TearDown() override {
    wait_idle();
    usb_login_dismiss_switch();
    usb_login_connect({});
    AccountTest::TearDown();
  }
  // A key of lee's registered at the backend, as an enrolment leaves it.
  std::string enrolled_key() {
    UsbKeySecret s = usb_key_secret_make();
    nlohmann::json doc{{"keys",
                        {{{"id", "key-1"},
                          {"userId", backend_->store().user_by_email("lee@example.com")->id},
                          {"keyHash", s.key_hash},
                          {"label", "stick"},
                          {"createdAt", "2026-01-01T00:00:00+00:00"},
                          {"lastUsedAt", nullptr}}}}};
    quillon::testing::write_file(backend_dir_ / "usb_keys.json", doc.dump());
    return s.secret;
  }
  PendingUsbLogin offer(const std::string& key, OfferKind kind = OfferKind::Switch) {
    return PendingUsbLogin{key, "lee@example.com", core::clock().now(), 0x1a2b, kind};
  }
  static uint64_t last_seq() {
    auto all = shell::event_log_after(0);
    return all.empty() ? 0 : all.back().seq;
  }
  // "name phase message" for each USB event since the test began.
  std::vector<std::string> usb_events() {
    std::vector<std::string> out;
    for (const auto& e : shell::event_log_after(seq_)) {
      if (e.name == "usb-login-status") {
        std::string line = e.payload["phase"].get<std::string>();
        EXPECT_TRUE(e.payload["currentEmail"].is_null());
        EXPECT_TRUE(e.payload_text.starts_with(R"({"phase":)")) << "members in record order: " << e.payload_text;
        if (!e.payload["message"].is_null()) line += " " + e.payload["message"].get<std::string>();
        out.push_back(line);
      } else if (e.name == "usb-login-error") {
        out.push_back("error " + e.payload["message"].get<std::string>());
      } else if (e.name == "usb-login-complete") {
        out.push_back("complete " + e.payload["email"].get<std::string>());
      }
    }
    return out;
  }
  // USB sign-in's threads (offer, worker, cue) have ended.
  void wait_idle() { EXPECT_TRUE(usb_login_threads().wait_idle_for(20s)); }
  // Waits until the worker has ended (with it, its `n` USB events).
  std::vector<std::string> events_after_worker(size_t n) {
    wait_idle();
    auto out = usb_events();
    EXPECT_GE(out.size(), n);
    return out;
  }
  std::string log_text() { return read_file(*app::session_log_path()); }

  uint64_t seq_ = 0;
};

TEST_F(UsbSignInTest, AnOfferSignsInAndReportsEachPhase) {
  std::vector<std::string> notes;
  std::mutex notes_mu;
  usb_login_connect({[&](std::string_view n) {
    std::lock_guard g(notes_mu);
    notes.emplace_back(n);
  }});
  std::string key = enrolled_key();
  usb_login_offer_put(offer(key));
  ASSERT_TRUE(usb_login_confirm_switch().ok());
  EXPECT_THAT(events_after_worker(4),
              ElementsAre("detected", "signing_in", "done", "complete lee@example.com"));
  EXPECT_TRUE(auth::session_verified_recently());
  EXPECT_EQ(auth::auth_session_get()->email, "lee@example.com");
  EXPECT_FALSE(usb_login_offer_waiting(OfferKind::Switch));
  EXPECT_FALSE(usb_login_offer_waiting(OfferKind::Retry));
  auto keys = nlohmann::json::parse(read_file(backend_dir_ / "usb_keys.json"))["keys"];
  EXPECT_TRUE(keys[0]["lastUsedAt"].is_string());
  EXPECT_THAT(log_text(), HasSubstr("[auth/usb] USB login complete"));
  EXPECT_EQ(log_text().find(key), std::string::npos);
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
    {
      std::lock_guard g(notes_mu);
      if (notes.size() == 2) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::lock_guard g(notes_mu);
  EXPECT_THAT(notes, ElementsAre("h", "o"));
}

TEST_F(UsbSignInTest, EveryFailureLeavesARetryOfferAndReachesThePageTwice) {
  struct Case {
    nlohmann::json fault;  // the auth-usb-login answer
    std::string message;
    std::string log;  // "" for no log line
  };
  using J = nlohmann::json;
  const Case cases[] = {
      {J{{"status", 401}, {"body", {{"success", false}, {"message", "Key revoked"}, {"error_code", "REVOKED"}}}},
       "USB login failed: Key revoked", "Redemption rejected: Key revoked (code=Some(\"REVOKED\"))"},
      {J{{"status", 403}, {"body", {{"success", false}, {"message", "Nope"}}}},
       "USB login failed: Nope", "Redemption rejected: Nope (code=None)"},
      {J{{"status", 200}, {"body", {{"success", true}}}},
       "USB login failed: Failed to parse response: missing field `message` at line 1 column 16",
       "Redemption request failed: Failed to parse response: missing field `message`"},
      {J{{"status", 200}, {"body", {{"message", "no success"}}}},
       "USB login failed: Failed to parse response: missing field `success` at line 1 column 24",
       "Redemption request failed: Failed to parse response: missing field `success`"},
      {J{{"status", 429}, {"body", {{"msg", "slow down"}}}},
       "USB login failed: Server error (429 Too Many Requests)", "Redemption request failed: Server error (429"},
      {J{{"status", 502}, {"body", "<html>bad gateway</html>"}},
       "USB login failed: Server error (502 Bad Gateway)", "Redemption request failed: Server error (502 Bad Gateway)"},
      {J{{"status", 200},
         {"body", {{"success", true}, {"message", "ok"}, {"user_id", "u"}, {"email", "lee@example.com"}, {"session_token", ""}}}},
       "USB login failed: malformed server response", ""},
  };
  for (const auto& c : cases) {
    seq_ = last_seq();
    faults({{"auth-usb-login", {{"*", c.fault}}}});
    usb_login_offer_put(offer("some-key"));
    ASSERT_TRUE(usb_login_confirm_switch().ok());
    EXPECT_THAT(events_after_worker(4), ElementsAre("detected", "signing_in", "failed " + c.message,
                                                    "error " + c.message))
        << c.fault.dump();
    EXPECT_TRUE(usb_login_offer_waiting(OfferKind::Retry)) << c.fault.dump();
    if (!c.log.empty()) {
      EXPECT_THAT(log_text(), HasSubstr("[auth/usb] " + c.log));
    }
  }
  EXPECT_FALSE(auth::session_verified_recently());
  // The retry offer cannot be confirmed as a switch, and stays.
  EXPECT_EQ(usb_login_confirm_switch().error(), "No pending USB login");
  EXPECT_TRUE(usb_login_offer_waiting(OfferKind::Retry));
  usb_login_dismiss_switch();
  EXPECT_EQ(usb_login_retry_switch().error(), "No pending USB login");
}

TEST_F(UsbSignInTest, AnOfferExpiresAfterSixHundredSeconds) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  for (auto [age, want] : {std::pair{600s, std::string("")}, std::pair{601s, std::string(kOfferExpired)}}) {
    usb_login_offer_put(offer("k", OfferKind::Retry));
    clock->advance(age);
    auto taken = usb_login_confirm_pending(OfferKind::Retry);
    EXPECT_EQ(taken.ok() ? "" : taken.error(), want) << age.count();
    EXPECT_FALSE(usb_login_offer_waiting(OfferKind::Retry));
  }
  EXPECT_EQ(usb_login_confirm_pending(OfferKind::Switch).error(), kNoPendingLogin);
}

TEST_F(UsbSignInTest, ARetryWhileAWorkerRunsLeavesItAlone) {
  std::string key = enrolled_key();
  faults({{"auth-usb-login", {{"*", {{"stallMs", 1500}}}}}});
  usb_login_offer_put(offer(key));
  ASSERT_TRUE(usb_login_confirm_switch().ok());
  for (auto end = std::chrono::steady_clock::now() + 5s; !usb_login_in_progress() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(usb_login_in_progress());
  usb_login_offer_put(offer(key, OfferKind::Retry));
  ASSERT_TRUE(usb_login_retry_switch().ok());
  // The stalled sign-in still completes.
  auto events = events_after_worker(5);
  EXPECT_THAT(events, ::testing::Contains("failed Another USB login is already running \u2014 try again in a moment."));
  EXPECT_THAT(events, ::testing::Contains("complete lee@example.com"));
  EXPECT_TRUE(auth::session_verified_recently());

  // With nothing running, a retry finds no stick on this platform.
  seq_ = last_seq();
  usb_login_offer_put(offer(key, OfferKind::Retry));
  ASSERT_TRUE(usb_login_retry_switch().ok());
  EXPECT_THAT(events_after_worker(1), ElementsAre("canceled USB key was removed \u2014 nothing was switched."));
}

TEST_F(UsbSignInTest, TheSwitchCommandsWithoutAnOffer) {
  EXPECT_EQ(usb_login_confirm_switch().error(), "No pending USB login");
  EXPECT_EQ(usb_login_retry_switch().error(), "No pending USB login");
  usb_login_dismiss_switch();
  usb_login_cancel_swap();
  EXPECT_THAT(log_text(), HasSubstr("[auth/usb] Swap cancel requested"));
  EXPECT_TRUE(usb_events().empty());
}

TEST_F(UsbSignInTest, AWatcherThatCannotStartIsAnErrorNotTheEnd) {
  ASSERT_TRUE(usb_login_watcher_start().ok());
  auto failing = [](std::string, std::function<void()>) -> core::Status {
    return core::err("Resource temporarily unavailable");
  };
  EXPECT_EQ(usb_login_watcher_start(failing).error(),
            "Failed to spawn USB login watcher thread: Resource temporarily unavailable");
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
    if (log_text().find("Watcher started") != std::string::npos) break;
    std::this_thread::sleep_for(10ms);
  }
  std::string log = log_text();
  EXPECT_THAT(log, HasSubstr("INFO  [pid="));
  EXPECT_THAT(log, HasSubstr("[auth/usb] Watcher started (WM_DEVICECHANGE + 10s fallback poll)"));
  EXPECT_THAT(log, HasSubstr("ERROR [pid="));
  EXPECT_THAT(log, HasSubstr("[auth/usb] Failed to spawn USB login watcher thread: Resource temporarily unavailable"));
}

}  // namespace
}  // namespace quillon::usb_login

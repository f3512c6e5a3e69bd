#include <map>

#include "core/clock.h"
#include "crypto/base64.h"
#include "unprot_fixture.h"
#include "unprotected_passwords/rollout/key_tasks.h"
#include "zcrypt/notes_key.h"

namespace quillon::unprotected_passwords::testing {
namespace {

const std::string kKeyB64 = crypto::base64_encode(crypto::Bytes(32, 0x42));

// The notes-key function as a table of answers per action; every request is
// kept. Tasks run at once on the calling thread.
class KeyTasksTest : public UnprotTest {
 protected:
  void SetUp() override {
    UnprotTest::SetUp();
    core::set_clock(clock_);
    key_tasks_forget();
    answers_["get_or_create"] = {200, R"({"success":true,"key_id":"nk:abc","notes_key":")" + kKeyB64 + R"("})"};
    answers_["report"] = {200, R"({"success":true})"};
    zcrypt::KeyTaskServices s;
    s.transport = [this](const std::string& body) -> core::Result<zcrypt::NotesKeyReply> {
      auto v = nlohmann::json::parse(body);
      std::string action = v.at("action");
      requests_.push_back(v);
      if (offline_) return core::err("connection refused");
      return answers_.at(action);
    };
    s.caller.session_token = [] { return std::optional<std::string>("tok-secret"); };
    s.caller.device_fingerprint = [] { return std::string("fp-1"); };
    s.run_blocking = [](std::function<void()> f) { f(); };
    s.emit_ready = [this] { ++ready_; };
    s.arrived.steps = {{"unprotected_passwords", [this] {
                          order_.push_back("reload");
                          unprotected_seal_reload();
                        }}};
    zcrypt::key_task_services_set(s);
    key_task_starter_set({[this] { return verified_; }, [](std::function<void()> f) {
                            f();
                            return true;
                          }});
  }
  void TearDown() override {
    zcrypt::key_task_services_set({});
    key_task_starter_set({});
    key_tasks_forget();
    core::set_clock(nullptr);
    UnprotTest::TearDown();
  }
  int count(const std::string& action) const {
    int n = 0;
    for (const auto& r : requests_) n += r.at("action") == action ? 1 : 0;
    return n;
  }

  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  std::map<std::string, zcrypt::NotesKeyReply> answers_;
  std::vector<nlohmann::json> requests_;
  std::vector<std::string> order_;
  bool verified_ = true;
  bool offline_ = false;
  int ready_ = 0;
};

TEST_F(KeyTasksTest, ReportIsSpacedAnHourAndAFailureIsRetriedAtOnce) {
  zcrypt_start_key_tasks();
  EXPECT_EQ(count("report"), 1);
  EXPECT_EQ(requests_[0].at("app_version"), "1.0.4");
  EXPECT_EQ(requests_[0].at("os"), "macos");
  EXPECT_EQ(requests_[0].at("session_token"), "tok-secret");
  clock_->advance(std::chrono::seconds(3599));
  zcrypt_start_key_tasks();
  EXPECT_EQ(count("report"), 1);
  clock_->advance(std::chrono::seconds(1));
  answers_["report"] = {500, "oops"};
  zcrypt_start_key_tasks();
  EXPECT_EQ(count("report"), 2);
  EXPECT_NE(log().find("version report failed: Failed to parse report response (500 Internal Server Error): "),
            std::string::npos);
  answers_["report"] = {200, R"({"success":true})"};
  zcrypt_start_key_tasks();
  EXPECT_EQ(count("report"), 3) << "a failed report leaves the spacing alone";
  EXPECT_FALSE(report_in_flight());
}

TEST_F(KeyTasksTest, BothLatchesStopTheReportForGood) {
  answers_["report"] = {200, R"({"success":true,"seal_gate_open":true,"zc_gate_open":true})"};
  zcrypt_start_key_tasks();
  EXPECT_TRUE(seal_rollout_is_latched());
  EXPECT_TRUE(zc_state().gateOpen);
  EXPECT_NE(log().find("gate latched open (server gate open)"), std::string::npos);
  EXPECT_NE(log().find("container gate open (server)"), std::string::npos);
  clock_->advance(std::chrono::hours(5));
  zcrypt_start_key_tasks();
  EXPECT_EQ(count("report"), 1);
}

TEST_F(KeyTasksTest, LatchesNeverGoBackAndAKnownGateEmitsNothing) {
  answers_["report"] = {200, R"({"success":true,"seal_gate_open":true})"};
  zcrypt_start_key_tasks();  // fetch first emits once, the gate once
  const int after_first = ready_;
  EXPECT_TRUE(seal_rollout_is_latched());
  clock_->advance(std::chrono::hours(2));
  zcrypt_start_key_tasks();  // seal gate again: no follow-up, no event
  EXPECT_EQ(ready_, after_first);
  answers_["report"] = {200, R"({"success":true,"seal_gate_open":false,"blocking_devices":2})"};
  clock_->advance(std::chrono::hours(2));
  zcrypt_start_key_tasks();
  EXPECT_TRUE(seal_rollout_is_latched());
  EXPECT_NE(read_file(seal_rollout_state_path()).find("\"sealLatched\": true"), std::string::npos);
}

TEST_F(KeyTasksTest, FetchInstallsTheKeyRunsTheFollowUpAndEmitsReady) {
  zcrypt_start_key_tasks();
  EXPECT_EQ(count("get_or_create"), 1);
  EXPECT_TRUE(zcrypt::zcrypt_key_present());
  EXPECT_EQ(zcrypt::zcrypt_key_id(), "nk:abc");
  EXPECT_TRUE(zcrypt::zcrypt_fetch_attempted());
  EXPECT_FALSE(zcrypt::zcrypt_fetch_in_flight());
  EXPECT_EQ(order_, std::vector<std::string>{"reload"});
  EXPECT_EQ(ready_, 1);
  EXPECT_NE(log().find("Z-Crypt key ready (nk:abc)"), std::string::npos);
  EXPECT_EQ(log().find(kKeyB64), std::string::npos);
  EXPECT_EQ(log().find("tok-secret"), std::string::npos);
  // A key is held: no second fetch.
  zcrypt_start_key_tasks();
  EXPECT_EQ(count("get_or_create"), 1);
}

TEST_F(KeyTasksTest, FetchErrorsLeaveTheSlotEmpty) {
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {403, R"({"success":false})", "Server error (403 Forbidden)"},
      {400, R"({"success":false,"message":"no such account"})", "no such account"},
      {200, R"({"success":true,"notes_key":"x"})", "Response missing key_id"},
      {200, R"({"success":true,"key_id":"nk:1"})", "Response missing key"},
      {200, R"({"success":true,"key_id":"dek:1","notes_key":")" + kKeyB64 + "\"}", "Unexpected key_id shape: dek:1"},
      {200, R"({"success":true,"key_id":"nk:1","notes_key":")" + crypto::base64_encode(crypto::Bytes(31, 1)) + "\"}",
       "Notes key has wrong length: 31"},
      {200, R"({"success":true,"key_id":"nk:1","notes_key":"a*=="})", "Base64 decode error: Invalid symbol 42, offset 1."},
      {502, "<html>", "Failed to parse notes-key response (502 Bad Gateway): "},
      {200, R"({"success":true,"success":true})", "Failed to parse notes-key response (200 OK): duplicate field `success`"},
  };
  for (const auto& c : cases) {
    zcrypt::zcrypt_key_clear();
    answers_["get_or_create"] = {c.status, c.body};
    zcrypt::zcrypt_key_fetch_task();
    EXPECT_FALSE(zcrypt::zcrypt_key_present()) << c.body;
    EXPECT_TRUE(zcrypt::zcrypt_fetch_attempted()) << c.body;
    EXPECT_NE(log().find("Z-Crypt key fetch failed (sealed data stays encrypted): " + c.error), std::string::npos)
        << c.body;
  }
  offline_ = true;
  zcrypt::zcrypt_key_fetch_task();
  EXPECT_NE(log().find("fetch failed (sealed data stays encrypted): Network error: connection refused"),
            std::string::npos);
  EXPECT_EQ(ready_, 0);
}

// A sign-out while the key is on its way: the key that arrives is the
// account's that ended, and never lands in the slot for the next one.
TEST_F(KeyTasksTest, AKeyArrivingAfterItsAccountEndedIsDropped) {
  auto s = zcrypt::key_task_services();
  auto answer = s.transport;
  s.transport = [answer](const std::string& body) {
    zcrypt::zcrypt_key_clear();  // the account signs out meanwhile
    return answer(body);
  };
  zcrypt::key_task_services_set(s);
  zcrypt::zcrypt_key_fetch_task();
  EXPECT_FALSE(zcrypt::zcrypt_key_present());
  EXPECT_EQ(ready_, 0);
  EXPECT_TRUE(order_.empty());
  EXPECT_NE(log().find("a key fetched for an account that has ended was dropped"), std::string::npos);
  // The next account's own fetch installs its key.
  s.transport = answer;
  zcrypt::key_task_services_set(s);
  zcrypt::zcrypt_key_fetch_task();
  EXPECT_TRUE(zcrypt::zcrypt_key_present());
}

TEST_F(KeyTasksTest, NoProtectionMarksOnlyAttempted) {
  crypto::key_protection_reset_for_testing([](void*, size_t) { return core::err("mlock refused"); });
  zcrypt_start_key_tasks();
  EXPECT_EQ(count("get_or_create"), 0);
  EXPECT_TRUE(zcrypt::zcrypt_fetch_attempted());
  EXPECT_FALSE(zcrypt::zcrypt_key_present());
}

TEST_F(KeyTasksTest, SignedOutStartsNothing) {
  verified_ = false;
  zcrypt_start_key_tasks();
  EXPECT_TRUE(requests_.empty());
}

TEST_F(KeyTasksTest, UserSwitchDeletesBothFilesAndForgetsBothStates) {
  answers_["report"] = {200, R"({"success":true,"seal_gate_open":true,"zc_gate_open":true})"};
  zcrypt_start_key_tasks();
  ASSERT_TRUE(fs::exists(seal_rollout_state_path()));
  ASSERT_TRUE(fs::exists(zc_state_path()));
  seal_rollout_forget();
  zc_state_forget();
  key_tasks_forget();
  EXPECT_FALSE(fs::exists(seal_rollout_state_path()));
  EXPECT_FALSE(fs::exists(zc_state_path()));
  EXPECT_FALSE(seal_rollout_is_latched());
  EXPECT_FALSE(zc_state().gateOpen);
  answers_["report"] = {200, R"({"success":true})"};
  zcrypt_start_key_tasks();
  EXPECT_EQ(count("report"), 2) << "the next account reports at once";
}

// The container latch is per kind, one-way, logged once, and kept across a
// reload of the file; kinds without a container have no latch.
TEST_F(KeyTasksTest, ContainerLatchIsPerKindAndOneWay) {
  using K = sync::SyncFileType;
  EXPECT_FALSE(zc_container_latch(K::Chords, "server gate open"));
  EXPECT_FALSE(fs::exists(zc_state_path())) << "a kind without a container writes nothing";
  EXPECT_TRUE(zc_container_latch(K::UnprotectedPasswords, "observed in cloud metadata"));
  EXPECT_FALSE(zc_container_latch(K::UnprotectedPasswords, "server gate open"));
  EXPECT_EQ(zc_state(), (ZcState{false, false, true}));
  EXPECT_TRUE(zc_container_latch(K::Notes, "server gate open"));
  const auto text = log();
  EXPECT_NE(text.find("UnprotectedPasswords switched to .zc (observed in cloud metadata)"), std::string::npos);
  EXPECT_EQ(text.find("UnprotectedPasswords switched to .zc (server gate open)"), std::string::npos);
  EXPECT_NE(text.find("Notes switched to .zc (server gate open)"), std::string::npos);

  // A fresh load (as after a restart) reads both latches back.
  const auto saved = read_file(zc_state_path());
  zc_state_forget();
  write_file(zc_state_path(), saved);
  EXPECT_TRUE(zc_container_latched(K::Notes));
  EXPECT_TRUE(zc_container_latched(K::UnprotectedPasswords));
  EXPECT_FALSE(zc_container_latched(K::Chords));
}

TEST_F(KeyTasksTest, StateFilesReadLeniently) {
  struct Case {
    const char* text;
    ZcState want;
  };
  for (const Case& c : {Case{R"({"gateOpen": true})", {true, false, false}},
                        Case{R"({"gateOpen": true, "x": 1, "passwordsLatched": true})", {true, false, true}},
                        Case{"not json", {}}, Case{R"({"gateOpen": true, "gateOpen": true})", {}}}) {
    zc_state_forget();
    write_file(zc_state_path(), c.text);
    EXPECT_EQ(zc_state(), c.want) << c.text;
  }
}

}  // namespace
}  // namespace quillon::unprotected_passwords::testing

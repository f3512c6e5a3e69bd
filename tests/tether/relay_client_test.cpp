// The relay client against the local backend's realtime service, on a
// manual clock: a refused join and its growing delays, an unanswered
// heartbeat, the token renewal, broadcasts handed to the dispatcher (a
// repeated one twice), and the end of the task with its generation.
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "backend.h"
#include "core/clock.h"
#include "crypto/base64.h"
#include "fixture.h"
#include "net/http_client.h"
#include "support/temp_dir.h"
#include "tether/relay/relay_client.h"

namespace quillon::tether {
namespace {

using namespace std::chrono_literals;

// The channel messages go out with their members in the protocol's order.
TEST(RelayMessages, MembersGoOutInTheProtocolsOrder) {
  EXPECT_EQ(relay_join_message("realtime:t-1", "tok"),
            R"({"topic":"realtime:t-1","event":"phx_join","payload":{"config":{"broadcast":{"self":false,"ack":false},)"
            R"("presence":{"key":""},"private":true},"access_token":"tok"},"ref":"1","join_ref":"1"})");
  EXPECT_EQ(relay_heartbeat_message("7"), R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"7"})");
  EXPECT_EQ(relay_token_message("realtime:t-1", "8", "tok-2"),
            R"({"topic":"realtime:t-1","event":"access_token","payload":{"access_token":"tok-2"},"ref":"8"})");
}

class RelayClientTest : public test::TetherFiles {
 protected:
  void SetUp() override {
    TetherFiles::SetUp();
    core::set_clock(clock_);
    backend_.start(data());
    user_ = backend_.account("a@example.com", "tok-self", "fp-self");
    backend_.account("a@example.com", "tok-other", "fp-other");
    sign_in(user_, "tok-self");
    auth::auth_session_set({user_, "a@example.com", "tok-self", "fp-self", "2999-01-01T00:00:00+00:00"});
    const int64_t now = unix_now();
    backend_.put_phone_book({{"accounts",
                              {{user_,
                                {{{"device_fingerprint", "fp-self"}, {"announcedUnix", now}},
                                 {{"device_fingerprint", "fp-other"}, {"announcedUnix", now}}}}}}});
    parts_.generation = [this] { return generation_.load(); };
    parts_.set_state = [this](RelayState s) {
      std::lock_guard g(mu_);
      states_.push_back(s);
    };
    parts_.cache = &cache_;
    parts_.now_unix = [this] { return unix_now(); };
    parts_.subscribe = [this] { return tether_relay_subscribe(cache_, unix_now()); };
    parts_.refresh = [this] { return tether_relay_refresh_token(cache_, unix_now()); };
    parts_.backend_url = [this] { return backend_.url(); };
    parts_.anon_key = [] { return std::string("anon-1"); };
    parts_.dispatch = [this](std::string from, std::string ct) {
      std::lock_guard g(mu_);
      dispatched_.push_back(from + ":" + ct);
    };
  }
  void TearDown() override {
    stop();
    core::set_clock(nullptr);
    TetherFiles::TearDown();
  }

  int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(clock_->utc_now().time_since_epoch()).count();
  }
  void start() {
    task_ = std::thread([this, g = generation_.load()] {
      tether_relay_client(g, parts_);
      finished_ = true;
    });
  }
  void stop() {
    if (!task_.joinable()) return;
    ++generation_;
    // A task asleep between attempts wakes at the next second; a connected
    // one sees the generation at its next housekeeping tick.
    while (!finished_.load()) {
      clock_->advance(1s);
      std::this_thread::sleep_for(5ms);
    }
    task_.join();
  }
  std::string log_text() {
    auto path = app::session_log_path();
    if (!path) return "";
    std::ifstream in(*path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  size_t log_count(const std::string& needle) {
    const std::string text = log_text();
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
  // Waits (real time, bounded) for a condition the task brings about.
  bool eventually(const std::function<bool()>& cond) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      if (cond()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return cond();
  }
  // Moves the clock on while the task sleeps between attempts.
  void advance_sleeping(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      ASSERT_TRUE(clock_->await_thread_waiting(task_.get_id(), 20000ms));
      clock_->advance(1s);
    }
  }
  bool connected() {
    std::lock_guard g(mu_);
    return !states_.empty() && states_.back() == RelayState::Connected;
  }
  net::ClientResponse send_from_other(const std::string& ct) {
    auto client = net::HttpClient::build({});
    EXPECT_TRUE(client.ok());
    net::ClientRequest req;
    req.method = "POST";
    req.url = backend_.url() + "/functions/v1/tether-relay";
    req.headers = {{"apikey", "anon-1"}, {"Authorization", "Bearer anon-1"}, {"Content-Type", "application/json"}};
    req.body = nlohmann::json{{"session_token", "tok-other"},
                              {"device_fingerprint", "fp-other"},
                              {"action", "send"},
                              {"to", "fp-self"},
                              {"ct", ct}}
                   .dump();
    auto res = (*client)->send(req);
    EXPECT_TRUE(res.ok());
    return res.ok() ? *res : net::ClientResponse{};
  }

  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  test::Backend backend_;
  std::string user_;
  RelaySessionCache cache_;
  RelayClientParts parts_;
  std::atomic<uint64_t> generation_{1};
  std::atomic<bool> finished_{false};
  std::mutex mu_;
  std::vector<RelayState> states_;
  std::vector<std::string> dispatched_;
  std::thread task_;
};

TEST_F(RelayClientTest, ARefusedJoinRetriesAfterTwoFourEightUpToSixtySeconds) {
  backend_.faults({{"realtime", {{"refuseJoins", true}}}});
  parts_.generation = [this] { return generation_.load(); };
  start();
  ASSERT_TRUE(eventually([&] { return log_count("relay: join refused: refused — retry in 2s") == 1; }));
  int previous = 2;
  for (int delay : {4, 8, 16, 32, 60, 60}) {
    advance_sleeping(previous);
    const std::string line = "relay: join refused: refused — retry in " + std::to_string(delay) + "s";
    ASSERT_TRUE(eventually([&] { return log_count(line) >= (delay == 60 && previous == 60 ? 2u : 1u); })) << line;
    previous = delay;
  }
  EXPECT_EQ(log_count("anon-1"), 0u) << "the anonymous key never reaches the log";
  {
    std::lock_guard g(mu_);
    EXPECT_EQ(states_.back(), RelayState::Error);
  }
  stop();
}

TEST_F(RelayClientTest, AnUnansweredHeartbeatDropsTheLink) {
  backend_.faults({{"realtime", {{"withholdHeartbeats", true}}}});
  start();
  ASSERT_TRUE(eventually([&] { return connected(); }));
  EXPECT_EQ(log_count("relay: connected"), 1u);
  // The first heartbeat goes out 15 s after the join and stays unanswered;
  // the link drops once it is more than 10 s old, whenever the task looks.
  clock_->advance(15s);
  const std::string line = "relay: heartbeat unanswered — retry in 2s";
  for (int i = 0; i < 60 && log_count(line) == 0; ++i) {
    clock_->advance(1s);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(eventually([&] { return log_count(line) == 1; }));
  stop();
}

TEST_F(RelayClientTest, BroadcastsReachTheDispatcherAndTheTokenIsRenewedBeforeItExpires) {
  quillon::testing::write_file(backend_.dir() / "relay.json", R"({"tokenLifetimeSeconds": 400})");
  start();
  ASSERT_TRUE(eventually([&] { return connected(); }));
  const std::string ct = crypto::base64_encode(crypto::Bytes{1, 2, 3});
  EXPECT_EQ(send_from_other(ct).status, 200);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard g(mu_);
    return dispatched_.size() == 1;
  }));

  const std::string first_token = cache_.get()->access_token;
  clock_->advance(99s);  // 301 s left: kept
  clock_->advance(1s);   // 300 s left: renewed
  ASSERT_TRUE(eventually([&] { return cache_.get()->access_token != first_token; }));
  // The renewed token keeps the channel: a repeated broadcast arrives twice.
  backend_.faults({{"realtime", {{"repeatBroadcasts", true}}}});
  EXPECT_EQ(send_from_other(ct).status, 200);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard g(mu_);
    return dispatched_.size() == 3;
  }));
  EXPECT_EQ(dispatched_.back(), "fp-other:" + ct);
  EXPECT_TRUE(connected());

  // Ending the generation closes the socket within a second, without an error.
  stop();
  EXPECT_EQ(log_count("retry in"), 0u);
}

TEST_F(RelayClientTest, SendingNeedsAListeningChannelAtMost65535BytesAndTheRate) {
  const std::string ct = crypto::base64_encode(crypto::Bytes{1});
  auto offline = send_from_other(ct);
  EXPECT_EQ(offline.status, 404);
  EXPECT_NE(offline.body.find("PEER_OFFLINE"), std::string::npos);
  auto large = send_from_other(crypto::base64_encode(crypto::Bytes(65536, 0)));
  EXPECT_NE(large.body.find("TOO_LARGE"), std::string::npos);
  quillon::testing::write_file(backend_.dir() / "relay.json", R"({"ratePerMinute": 1})");
  start();
  ASSERT_TRUE(eventually([&] { return connected(); }));
  clock_->advance(60s);  // a new minute: the offline attempt no longer counts
  EXPECT_EQ(send_from_other(ct).status, 200);
  auto limited = send_from_other(ct);
  EXPECT_NE(limited.body.find("RATE_LIMITED"), std::string::npos);
  stop();
}

}  // namespace
}  // namespace quillon::tether

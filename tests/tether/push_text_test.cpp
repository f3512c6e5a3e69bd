// What a push decides without the network: pick letters, labels, the
// relayed push's report, and the relay session's renewal edge.
#include <gtest/gtest.h>

#include "tether/push/push_text.h"
#include "tether/relay/relay_session.h"

namespace quillon::tether {
namespace {

std::vector<std::string> letters_for(const std::vector<std::string>& labels) {
  std::vector<PickTarget> t;
  for (const auto& l : labels) t.push_back(PickTarget{"", "fp-" + l, l, "macos"});
  tether_pick_letters(t);
  std::vector<std::string> out;
  for (const auto& x : t) out.push_back(x.letter);
  return out;
}

TEST(PushText, PickLettersComeFromLabelsThenTheAlphabet) {
  EXPECT_EQ(letters_for({"Alpha", "alpha"}), (std::vector<std::string>{"A", "L"}));
  EXPECT_EQ(letters_for({"", "Bee", "123"}), (std::vector<std::string>{"A", "B", "C"}));
  std::vector<std::string> blank(27, "--");
  auto got = letters_for(blank);
  EXPECT_EQ(got.front(), "A");
  EXPECT_EQ(got[25], "Z");
  EXPECT_EQ(got[26], "?");
}

TEST(PushText, RelayedPushReportsOneFeedbackPerOutcome) {
  struct Case {
    RelaySendOutcome outcome;
    std::string label, style, feedback, log;
  };
  const Case cases[] = {
      {{RelaySendKind::Ok, ""}, "Mac", "ok", "→ Mac · 3 chars · relay", "pushed 5 bytes to abcdef via relay"},
      {{RelaySendKind::RelayOff, ""}, "Mac", "fail", "✗ Mac not on this network", ""},
      {{RelaySendKind::TooLarge, ""}, "Mac", "fail", "✗ Too long for the relay", ""},
      {{RelaySendKind::PeerOffline, ""}, "  ", "fail", "✗ device is offline", "relay push to abcdef: peer offline"},
      {{RelaySendKind::DeviceChanged, ""}, "Mac", "fail", "✗ Mac changed — tether again",
       "relay push to abcdef: device changed"},
      {{RelaySendKind::RateLimited, ""}, "Mac", "fail", "✗ Relay limit reached", ""},
      {{RelaySendKind::Failed, "invalid session"}, "Mac", "fail", "✗ Relay failed",
       "relay push to abcdef failed: invalid session"},
  };
  for (const auto& c : cases) {
    auto r = relay_push_report(c.outcome, "abcdefghij", c.label, 5, 3);
    EXPECT_EQ(r.style, c.style) << c.feedback;
    EXPECT_EQ(r.feedback, c.feedback);
    EXPECT_EQ(r.log_line, c.log);
    EXPECT_EQ(r.level.has_value(), !c.log.empty());
  }
  EXPECT_EQ(relay_send_outcome_for_code("RATE_LIMITED", "x").kind, RelaySendKind::RateLimited);
  EXPECT_EQ(relay_send_outcome_for_code("PEER_OFFLINE", "x").kind, RelaySendKind::PeerOffline);
  EXPECT_EQ(relay_send_outcome_for_code("TOO_LARGE", "x").kind, RelaySendKind::TooLarge);
  auto other = relay_send_outcome_for_code("", "server 500 -: boom");
  EXPECT_EQ(other.kind, RelaySendKind::Failed);
  EXPECT_EQ(other.error, "server 500 -: boom");
}

TEST(RelaySession, RenewsWithThreeHundredSecondsLeftNotThreeHundredOne) {
  RelaySessionCache cache;
  EXPECT_EQ(relay_session_choice(cache.get(), 1000), RelaySessionChoice::Subscribe);
  EXPECT_FALSE(cache.renewal_due(1000));
  cache.store("a", "r", 301, "topic", 1000);
  EXPECT_EQ(relay_session_choice(cache.get(), 1000), RelaySessionChoice::UseCached);
  EXPECT_FALSE(cache.renewal_due(1000));
  EXPECT_EQ(relay_session_choice(cache.get(), 1001), RelaySessionChoice::Refresh);
  EXPECT_TRUE(cache.renewal_due(1001));
  cache.clear();
  EXPECT_FALSE(cache.get());
}

TEST(RelaySession, RequestBodyOmitsAbsentKeysAndSubscribeNeedsAllFour) {
  EXPECT_EQ(relay_request_body("t", "fp", "subscribe", std::nullopt, std::nullopt),
            R"({"session_token":"t","device_fingerprint":"fp","action":"subscribe"})");
  EXPECT_EQ(relay_request_body("t", "fp", "send", std::string("to"), std::string("Y3Q=")),
            R"({"session_token":"t","device_fingerprint":"fp","action":"send","to":"to","ct":"Y3Q="})");
  auto ok = relay_session_body_parse(
      200, R"({"success":true,"access_token":"a","refresh_token":"r","expires_in":60,"topic":"t"})");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->expires_in, 60u);
  auto missing = relay_session_body_parse(200, R"({"success":true,"access_token":"a","refresh_token":"r","expires_in":60})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "malformed response: missing field `topic`");
  auto negative = relay_session_body_parse(
      200, R"({"success":true,"access_token":"a","refresh_token":"r","expires_in":-1,"topic":"t"})");
  EXPECT_FALSE(negative.ok());
}

}  // namespace
}  // namespace quillon::tether

// Tether between two instances of the program, each with its own data root
// (hence its own device fingerprint) and computer name, signed in to one
// account on one local backend: both announce, each is asked about the
// other, "yes" on both pairs them with each other's device key pinned, and
// switching Tether off withdraws. Without the account's zcrypt key the
// answers cannot be recorded. Once paired, text selected on one device and
// pushed with the push shortcut (or a chord's "tether_push" action) travels
// sealed through the backend's relay into the other's inbox, and a triple
// click there types it. With two paired devices the push asks which one.
// Every instance ends cleanly, its relay running, without an ERROR of
// tether's in its session log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <map>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "signed_in.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace quillon::testing {
namespace {

using nlohmann::json;

constexpr auto kLimit = std::chrono::seconds(30);

struct Mac {
  TempDir root;
  std::unique_ptr<Program> p;
  Endpoint e;

  json cmd(const std::string& name, const json& args = json::object()) {
    auto r = call(e, name, args.dump());
    if (r.status != 200) return json{{"error", r.body}};
    return json::parse(r.body);
  }
  json status() { return cmd("tether_status"); }
  // The prompt window's view kind ("pair", "pick"), or "" when it shows nothing.
  std::string prompt_kind() {
    auto v = cmd("tether_prompt_get");
    return v.is_object() ? v.value("kind", "") : "";
  }
  void update(const std::function<void(json&)>& change) {
    auto settings = cmd("get_settings");
    change(settings);
    auto r = call(e, "update_settings", json{{"settings", settings}}.dump());
    ASSERT_EQ(r.status, 200) << r.body;
  }
  json events_named(const std::string& name) {
    json out = json::array();
    for (const auto& ev : p->control_get("/events"))
      if (ev["name"] == name) out.push_back(ev);
    return out;
  }
  bool feedback_shown(const std::string& label) {
    for (const auto& ev : events_named("action-feedback-pop"))
      if (ev["payload"].value("label", "") == label) return true;
    return false;
  }
  // The first feedback that starts with `prefix`, or "".
  std::string feedback_starting(const std::string& prefix) {
    for (const auto& ev : events_named("action-feedback-pop")) {
      const std::string label = ev["payload"].value("label", "");
      if (label.rfind(prefix, 0) == 0) return label;
    }
    return "";
  }
  size_t inbox_count() {
    auto states = events_named("tether-indicator-state");
    return states.empty() ? 0 : states.back()["payload"].value("count", size_t{0});
  }
  // An editor in front whose field holds `text`, all of it selected.
  void editor_with_selection(const std::string& text) {
    auto app = p->control("/apps", {{"bundleId", "com.example.editor"},
                                    {"name", "Editor"},
                                    {"text", text},
                                    {"windows", json::array({{{"title", "Draft"},
                                                              {"frame", {{"x", 100}, {"y", 100}, {"width", 600}, {"height", 400}}}}})}});
    ASSERT_TRUE(app.contains("pid")) << app.dump();
    auto keys = p->control("/keys", {{"keys", json::array({{{"key", "KeyA"}, {"modifiers", {"cmd"}}}})}});
    ASSERT_EQ(keys.value("ok", false), true) << keys.dump();
  }
  // A chord j+k whose action is the "tether_push" command.
  void chord_push_on() {
    update([](json& s) {
      s["chordsEnabled"] = true;
      s["chords"] = json::array({{{"id", "c-push"},
                                  {"keys", {"j", "k"}},
                                  {"action", {{"type", "command"}, {"command", "tether_push"}}},
                                  {"label", "Push"}}});
    });
  }
  void chord_jk() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a rest before the chord
    ASSERT_EQ(p->control_status("/keys", {{"text", "jk"}}), 200);
  }
  void push_shortcut() {
    auto keys = p->control("/keys", {{"keys", json::array({{{"key", "KeyP"}, {"modifiers", {"ctrl", "alt"}}}})}});
    ASSERT_EQ(keys.value("ok", false), true) << keys.dump();
  }
  void set_tether(bool on) {
    auto settings = cmd("get_settings");
    settings["tetherEnabled"] = on;
    auto r = call(e, "update_settings", json{{"settings", settings}}.dump());
    ASSERT_EQ(r.status, 200) << r.body;
  }
  // The status entry index of a peer, or -1.
  int index_of(const json& s, const std::string& fp) {
    if (!s.contains("peers")) return -1;
    for (size_t i = 0; i < s["peers"].size(); ++i)
      if (s["peers"][i]["device_fingerprint"] == fp) return static_cast<int>(i);
    return -1;
  }
};

class TetherTwoMacs : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = local_backend::LocalBackend::start({backend_dir_.path(), 0, std::nullopt});
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(*b);
    ASSERT_TRUE(backend_->store().add_user("dana@example.com", "pw-dana").ok());
  }
  // Each instance ends cleanly, its relay running: nothing of tether's is an
  // ERROR then, and the exit waits for no task that never ends.
  void TearDown() override {
    for (Mac* m : {&a_, &b_, &c_}) {
      if (!m->p) continue;
      m->p->control("/exit", {{"code", 0}});
      EXPECT_EQ(m->p->wait_exit(), 0);
      const std::string log = m->p->session_log_text();
      for (size_t at = 0, nl; at < log.size(); at = nl + 1) {
        nl = log.find('\n', at);
        if (nl == std::string::npos) nl = log.size();
        const std::string line = log.substr(at, nl - at);
        EXPECT_FALSE(line.find(" ERROR ") != std::string::npos && line.find("] [tether] ") != std::string::npos) << line;
      }
      EXPECT_EQ(log.find("threads still busy at exit"), std::string::npos) << log;
    }
  }
  // Without `lan` the instance stays off the local network (no interface
  // for discovery), so texts travel through the relay.
  void start(Mac& m, const std::string& computer_name, bool lan = false) {
    std::filesystem::create_directories(m.root.path() / "quillex");
    write_file(m.root.path() / "quillex" / "backend.json",
               json{{"url", backend_->url()}, {"anonKey", "anon-e2e"}}.dump());
    if (!lan) write_file(m.root.path() / "quillex" / "tether_lan.json", json{{"interfaces", json::array()}}.dump());
    m.p = std::make_unique<Program>(m.root.path());
    ASSERT_TRUE(m.p->wait_ready()) << m.p->stderr_text();
    m.e = endpoint_of(m.p->main_window_url());
    m.p->control("/host", {{"computerName", computer_name}});
    auto login = call(m.e, "auth_login", json{{"email", "dana@example.com"}, {"password", "pw-dana"}}.dump());
    ASSERT_EQ(login.status, 200) << login.body;
    ASSERT_EQ(json::parse(login.body)["success"], true) << login.body;
  }
  // Refreshes `m` until `pred` holds for its status.
  bool until(Mac& m, const std::function<bool(const json&)>& pred) {
    return eventually(
        [&] {
          m.cmd("tether_refresh");
          return pred(m.status());
        },
        kLimit);
  }

  // Both started, Tether on, each answering "yes" about the other.
  void pair(std::string& fp_a, std::string& fp_b, bool lan = false) {
    start(a_, "Studio Mac", lan);
    start(b_, "Travel Mac", lan);
    a_.set_tether(true);
    b_.set_tether(true);
    ASSERT_TRUE(until(a_, [&](const json& s) { return s["peers"].size() == 1 && s["pairing"][0] == "pending"; }));
    ASSERT_TRUE(until(b_, [&](const json& s) { return s["peers"].size() == 1 && s["pairing"][0] == "pending"; }));
    fp_b = a_.status()["peers"][0]["device_fingerprint"];
    fp_a = b_.status()["peers"][0]["device_fingerprint"];
    ASSERT_FALSE(a_.cmd("tether_pair_decide", {{"deviceFingerprint", fp_b}, {"answer", "yes"}}).contains("error"));
    ASSERT_FALSE(b_.cmd("tether_pair_decide", {{"deviceFingerprint", fp_a}, {"answer", "yes"}}).contains("error"));
    ASSERT_TRUE(until(a_, [&](const json& s) { return s["pairing"][0] == "paired"; })) << a_.status().dump();
    ASSERT_TRUE(until(b_, [&](const json& s) { return s["pairing"][0] == "paired"; })) << b_.status().dump();
  }

  TempDir backend_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
  Mac a_, b_, c_;
};

TEST_F(TetherTwoMacs, AskPairAndWithdraw) {
  start(a_, "Studio Mac");
  start(b_, "Travel Mac");
  a_.set_tether(true);
  b_.set_tether(true);

  std::string fp_a, fp_b;
  ASSERT_TRUE(until(a_, [&](const json& s) { return s["announced"] == true && s["ownKeyNumber"].is_string(); }));
  ASSERT_TRUE(until(b_, [&](const json& s) { return s["announced"] == true && s["ownKeyNumber"].is_string(); }));
  // Each lists the other as pending and is asked about it.
  ASSERT_TRUE(until(a_, [&](const json& s) {
    return s["peers"].size() == 1 && s["pairing"][0] == "pending" && s["peers"][0]["label"] == "Travel Mac";
  })) << a_.status().dump();
  ASSERT_TRUE(until(b_, [&](const json& s) {
    return s["peers"].size() == 1 && s["pairing"][0] == "pending" && s["peers"][0]["label"] == "Studio Mac";
  })) << b_.status().dump();
  fp_b = a_.status()["peers"][0]["device_fingerprint"];
  fp_a = b_.status()["peers"][0]["device_fingerprint"];
  EXPECT_NE(fp_a, fp_b);
  ASSERT_TRUE(eventually([&] { return a_.cmd("tether_prompt_get").value("kind", "") == "pair"; }, kLimit));
  auto prompt = a_.cmd("tether_prompt_get");
  EXPECT_EQ(prompt["deviceFingerprint"], fp_b);
  EXPECT_EQ(prompt["label"], "Travel Mac");
  EXPECT_EQ(prompt["changed"], false);
  EXPECT_TRUE(eventually([&] { return b_.cmd("tether_prompt_get").value("deviceFingerprint", "") == fp_a; }, kLimit));

  // "yes" on both: paired, each pinning the key the other shows as its own.
  auto decided = a_.cmd("tether_pair_decide", {{"deviceFingerprint", fp_b}, {"answer", "yes"}});
  ASSERT_FALSE(decided.contains("error")) << decided.dump();
  ASSERT_FALSE(b_.cmd("tether_pair_decide", {{"deviceFingerprint", fp_a}, {"answer", "yes"}}).contains("error"));
  const json own_a = a_.status()["ownKeyNumber"], own_b = b_.status()["ownKeyNumber"];
  ASSERT_TRUE(until(a_, [&](const json& s) { return s["pairing"][0] == "paired" && s["pinnedKeyNumbers"][0] == own_b; }))
      << a_.status().dump();
  ASSERT_TRUE(until(b_, [&](const json& s) { return s["pairing"][0] == "paired" && s["pinnedKeyNumbers"][0] == own_a; }))
      << b_.status().dump();
  EXPECT_EQ(a_.status()["saved"][0]["keyNumber"], own_b);
  EXPECT_TRUE(a_.cmd("tether_prompt_get").is_null()) << "nothing left to ask";

  // Tether off on A: A withdraws and leaves B's list.
  a_.set_tether(false);
  ASSERT_TRUE(eventually([&] { return a_.status()["announced"] == false; }, kLimit)) << a_.status().dump();
  EXPECT_EQ(a_.status()["enabled"], false);
  ASSERT_TRUE(until(b_, [&](const json& s) { return s["peers"].empty(); })) << b_.status().dump();
  EXPECT_NE(a_.p->session_log_text().find("withdrawn"), std::string::npos);
}

TEST_F(TetherTwoMacs, WithoutTheZcryptKeyAnswersAreRefused) {
  write_file(backend_dir_.path() / "faults.json",
             json{{"notes-key", {{"*", {{"status", 503}, {"body", {{"success", false}, {"message", "held back"}}}}}}}}.dump());
  start(a_, "Studio Mac");
  a_.set_tether(true);
  ASSERT_TRUE(until(a_, [&](const json& s) { return s["announced"] == true; }));
  auto s = a_.status();
  EXPECT_EQ(s["pairsLoaded"], false);
  EXPECT_TRUE(s["ownKeyNumber"].is_null());
  auto r = call(a_.e, "tether_pair_decide", json{{"deviceFingerprint", "someone"}, {"answer", "yes"}}.dump());
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(json::parse(r.body), "pairing answers not loaded yet (Z-Crypt key missing)");
  auto bad = call(a_.e, "tether_pair_decide", json{{"deviceFingerprint", "someone"}, {"answer", "maybe"}}.dump());
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.body.find("invalid args `answer` for command `tether_pair_decide`"), std::string::npos) << bad.body;
}

TEST_F(TetherTwoMacs, PushedTextWaitsInTheOtherInboxUntilATripleClickTypesIt) {
  std::string fp_a, fp_b;
  pair(fp_a, fp_b);
  a_.update([](json& s) { s["tetherPushShortcut"] = "Ctrl+Alt+P"; });
  ASSERT_TRUE(eventually([&] { return b_.status()["relay"] == "connected"; }, kLimit)) << b_.status().dump();

  // A's selection goes through the relay into B's inbox, once, even though
  // the backend delivers the broadcast twice.
  write_file(backend_dir_.path() / "faults.json", json{{"realtime", {{"repeatBroadcasts", true}}}}.dump());
  a_.editor_with_selection("hello from the studio");
  a_.push_shortcut();
  ASSERT_TRUE(eventually([&] { return a_.feedback_shown("→ Travel Mac · 21 chars · relay"); }, kLimit))
      << a_.events_named("action-feedback-pop").dump();
  ASSERT_TRUE(eventually([&] { return b_.inbox_count() == 1; }, kLimit)) << b_.p->session_log_text();
  ASSERT_TRUE(eventually([&] { return b_.p->session_log_text().find("relay: replayed message from") != std::string::npos; },
                         kLimit));
  EXPECT_EQ(b_.inbox_count(), 1u);
  EXPECT_EQ(a_.p->session_log_text().find("hello from the studio"), std::string::npos) << "the text is never logged";
  EXPECT_EQ(b_.p->session_log_text().find("hello from the studio"), std::string::npos);
  write_file(backend_dir_.path() / "faults.json", "{}");

  // Three clicks on B type it into the focused field and empty the inbox.
  auto app = b_.p->control("/apps", {{"bundleId", "com.example.notes"}, {"name", "Notes"}, {"text", "> "}});
  ASSERT_TRUE(app.contains("pid")) << app.dump();
  json clicks = json::array();
  for (int i = 0; i < 3; ++i) clicks.push_back({{"type", "click"}, {"x", 400}, {"y", 300}});
  auto r = b_.p->control("/pointer", {{"events", clicks}});
  ASSERT_EQ(r.value("ok", false), true) << r.dump();
  ASSERT_TRUE(eventually([&] { return b_.p->state()["focused"]["text"] == "> hello from the studio"; }, kLimit))
      << b_.p->state()["focused"].dump() << b_.p->session_log_text();
  ASSERT_TRUE(eventually(
      [&] { return b_.p->session_log_text().find("dropped 21 bytes (triple-click) — inbox 0") != std::string::npos; },
      kLimit));
  ASSERT_TRUE(eventually([&] { return b_.feedback_shown("← Studio Mac · pasted"); }, kLimit));

  // The chord action pushes as the shortcut does.
  a_.chord_push_on();
  a_.editor_with_selection("by chord");
  a_.chord_jk();
  ASSERT_TRUE(eventually([&] { return a_.feedback_shown("→ Travel Mac · 8 chars · relay"); }, kLimit))
      << a_.events_named("action-feedback-pop").dump() << a_.p->session_log_text();
  ASSERT_TRUE(eventually([&] { return b_.inbox_count() == 1; }, kLimit)) << b_.p->session_log_text();
  EXPECT_NE(a_.p->session_log_text().find("pushed 8 bytes to "), std::string::npos) << a_.p->session_log_text();

  // Two pushes wait as two items: one triple click types the oldest alone.
  a_.editor_with_selection("Meeting moved to 3pm");
  a_.push_shortcut();
  ASSERT_TRUE(eventually([&] { return b_.inbox_count() == 2; }, kLimit)) << b_.p->session_log_text();
  b_.p->control("/apps", {{"bundleId", "com.example.notes2"}, {"name", "Notes"}, {"text", ""}});
  r = b_.p->control("/pointer", {{"events", clicks}});
  ASSERT_EQ(r.value("ok", false), true) << r.dump();
  ASSERT_TRUE(eventually([&] { return b_.p->session_log_text().find("dropped 8 bytes (triple-click) — inbox 1") != std::string::npos; },
                         kLimit))
      << b_.p->session_log_text();
  EXPECT_EQ(b_.p->state()["focused"]["text"], "by chord") << b_.p->session_log_text();
  ASSERT_TRUE(eventually([&] { return b_.inbox_count() == 1; }, kLimit));
  // The next drop types the next item at the caret, as it stands.
  for (auto& c : clicks) c["x"] = 420;
  r = b_.p->control("/pointer", {{"events", clicks}});
  ASSERT_TRUE(eventually([&] { return b_.p->session_log_text().find("dropped 20 bytes (triple-click) — inbox 0") != std::string::npos; },
                         kLimit));
  EXPECT_EQ(b_.p->state()["focused"]["text"], "by chordMeeting moved to 3pm") << b_.p->session_log_text();

  // Too long for the relay, and the relay switched off.
  a_.editor_with_selection(std::string(65463, 'x'));
  a_.push_shortcut();
  ASSERT_TRUE(eventually([&] { return a_.feedback_shown("✗ Too long for the relay"); }, kLimit));
  a_.update([](json& s) { s["tetherRelayEnabled"] = false; });
  a_.editor_with_selection("once more");
  a_.push_shortcut();
  ASSERT_TRUE(eventually([&] { return a_.feedback_shown("✗ Travel Mac not on this network"); }, kLimit));
}

TEST_F(TetherTwoMacs, WithTwoPairedDevicesThePushAsksWhichOne) {
  start(a_, "Studio Mac");
  start(b_, "Travel Mac");
  start(c_, "Office Mac");
  for (Mac* m : {&a_, &b_, &c_}) m->set_tether(true);
  // A pairs with both; each of them pairs with A.
  ASSERT_TRUE(until(a_, [&](const json& s) { return s["peers"].size() == 2; })) << a_.status().dump();
  auto fp_of = [](Mac& m, const std::string& label) {
    const json s = m.status();
    for (const auto& p : s["peers"])
      if (p["label"] == label) return p["device_fingerprint"].get<std::string>();
    return std::string();
  };
  const std::string fp_b = fp_of(a_, "Travel Mac"), fp_c = fp_of(a_, "Office Mac");
  ASSERT_TRUE(until(b_, [&](const json& s) { return s["peers"].size() == 2; }));
  ASSERT_TRUE(until(c_, [&](const json& s) { return s["peers"].size() == 2; }));
  const std::string fp_a = fp_of(b_, "Studio Mac");
  ASSERT_FALSE(fp_b.empty() || fp_c.empty() || fp_a.empty()) << a_.status().dump() << b_.status().dump();
  for (const auto& fp : {fp_b, fp_c})
    ASSERT_FALSE(a_.cmd("tether_pair_decide", {{"deviceFingerprint", fp}, {"answer", "yes"}}).contains("error"));
  ASSERT_FALSE(b_.cmd("tether_pair_decide", {{"deviceFingerprint", fp_a}, {"answer", "yes"}}).contains("error"));
  ASSERT_FALSE(c_.cmd("tether_pair_decide", {{"deviceFingerprint", fp_a}, {"answer", "yes"}}).contains("error"));
  auto paired_with = [&](Mac& m, const std::string& fp) {
    return until(m, [&](const json& s) {
      int i = m.index_of(s, fp);
      return i >= 0 && s["pairing"][i] == "paired";
    });
  };
  ASSERT_TRUE(paired_with(a_, fp_b) && paired_with(a_, fp_c)) << a_.status().dump();
  ASSERT_TRUE(paired_with(b_, fp_a) && paired_with(c_, fp_a));
  ASSERT_TRUE(eventually([&] { return b_.status()["relay"] == "connected" && c_.status()["relay"] == "connected"; },
                         kLimit));
  a_.update([](json& s) { s["tetherPushShortcut"] = "Ctrl+Alt+P"; });

  // The push opens the pick view with a letter per device.
  auto pick_shown = [&] {
    return eventually([&] { return a_.prompt_kind() == "pick"; }, kLimit);
  };
  a_.editor_with_selection("for the office");
  a_.push_shortcut();
  ASSERT_TRUE(pick_shown()) << a_.cmd("tether_prompt_get").dump() << a_.p->session_log_text();
  auto view = a_.cmd("tether_prompt_get");
  ASSERT_EQ(view["targets"].size(), 2u) << view.dump();
  std::map<std::string, std::string> letters;
  for (const auto& t : view["targets"]) letters[t["label"]] = t["letter"];
  EXPECT_EQ(letters["Travel Mac"], "T");
  EXPECT_EQ(letters["Office Mac"], "O");
  EXPECT_EQ(view["chars"], 14);

  // Choosing C sends to C only.
  ASSERT_FALSE(a_.cmd("tether_pick", {{"deviceFingerprint", fp_c}}).contains("error"));
  ASSERT_TRUE(eventually([&] { return a_.feedback_shown("→ Office Mac · 14 chars · relay"); }, kLimit))
      << a_.events_named("action-feedback-pop").dump();
  ASSERT_TRUE(eventually([&] { return c_.inbox_count() == 1; }, kLimit)) << c_.p->session_log_text();
  EXPECT_EQ(b_.inbox_count(), 0u);
  EXPECT_NE(a_.prompt_kind(), "pick");

  // The chord action asks too; an unknown device cancels, and a second
  // answer finds nothing to answer.
  a_.chord_push_on();
  a_.editor_with_selection("nobody");
  a_.chord_jk();
  ASSERT_TRUE(pick_shown()) << a_.p->session_log_text();
  ASSERT_FALSE(a_.cmd("tether_pick", {{"deviceFingerprint", "not-a-device"}}).contains("error"));
  ASSERT_TRUE(eventually([&] { return a_.feedback_shown("Push cancelled"); }, kLimit));
  ASSERT_FALSE(a_.cmd("tether_pick", {{"deviceFingerprint", fp_b}}).contains("error"));
  EXPECT_EQ(a_.p->session_log_text().find("pushed 6 bytes to "), std::string::npos) << a_.p->session_log_text();
  EXPECT_EQ(b_.inbox_count(), 0u);
}

// An independent session peer (tests/e2e/noise_peer.py, on Debian's
// python3-dissononce, written from the wire layouts alone) announces itself
// in the account's phone book, is paired by A, dials A's listener and
// exchanges a Text and Ping/Pong over Noise IK, then sends a file that A
// saves in its receive folder and confirms. A framing fault shared by both
// sides of our own code cannot pass here.
TEST_F(TetherTwoMacs, AnIndependentNoisePeerTalksToTheSession) {
  start(a_, "Studio Mac");
  TempDir received;
  a_.update([&](json& s) {
    s["tetherEnabled"] = true;
    s["tetherFileFolder"] = received.path().string();
  });
  ASSERT_TRUE(until(a_, [&](const json& s) { return s["announced"] == true && s["ownKeyNumber"].is_string(); }));
  ASSERT_TRUE(eventually([&] { return a_.p->session_log_text().find("LAN up: port=") != std::string::npos; }, kLimit));
  const std::string log = a_.p->session_log_text();
  const size_t at = log.find("LAN up: port=") + 13;
  const int port = std::stoi(log.substr(at, log.find(' ', at) - at));

  // The peer's device session in the account.
  const std::string peer_fp(64, 'c');
  auto user = backend_->store().find_user("dana@example.com");
  ASSERT_TRUE(user.ok() && *user);
  auto sessions = backend_->store().sessions();
  ASSERT_TRUE(sessions.ok());
  local_backend::Session session{"peer-token", (*user)->id, 4'000'000'000};
  session.id = "session-peer";
  session.device_fingerprint = peer_fp;
  sessions->push_back(session);
  ASSERT_TRUE(backend_->store().put_sessions(*sessions).ok());

  TempDir dir;
  const auto events = dir.path() / "peer.jsonl";
  write_file(events, "");
  const std::string command = std::string("/usr/bin/python3 ") + QUILLON_E2E_DIR + "/noise_peer.py " + backend_->url() +
                              " anon-e2e peer-token " + peer_fp + " '" + events.string() + "'";
  FILE* peer = ::popen(command.c_str(), "w");
  ASSERT_NE(peer, nullptr);
  auto tell = [&](const std::string& line) {
    std::fputs(line.c_str(), peer);
    std::fflush(peer);
  };
  auto saw = [&](const std::function<bool(const json&)>& pred) {
    const std::string text = read_file(events);
    size_t from = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; from = nl + 1, nl = text.find('\n', from))
      if (pred(json::parse(text.substr(from, nl - from)))) return true;
    return false;
  };
  ASSERT_TRUE(eventually([&] { return saw([](const json& e) { return e["event"] == "announced"; }); }, kLimit))
      << read_file(events);
  ASSERT_TRUE(until(a_, [&](const json& s) { return a_.index_of(s, peer_fp) >= 0; })) << a_.status().dump();
  ASSERT_FALSE(a_.cmd("tether_pair_decide", {{"deviceFingerprint", peer_fp}, {"answer", "yes"}}).contains("error"));
  ASSERT_TRUE(until(a_, [&](const json& s) { return s["pairing"][a_.index_of(s, peer_fp)] == "paired"; }));

  tell("dial " + std::to_string(port) + "\n");
  ASSERT_TRUE(eventually([&] { return saw([](const json& e) { return e["event"] == "closed"; }); }, kLimit))
      << read_file(events) << a_.p->session_log_text();
  EXPECT_TRUE(saw([](const json& e) { return e["event"] == "connected" && e["caps"] == 1; }));
  EXPECT_TRUE(saw([](const json& e) { return e["event"] == "ping"; })) << "A pings a registered connection";
  EXPECT_TRUE(saw([](const json& e) { return e["event"] == "pong" && e["seq"] == 7; }));
  EXPECT_TRUE(saw([](const json& e) { return e["event"] == "result" && e["id"] == 42 && e["status"] == 0; }));
  EXPECT_EQ(read_file(received.path() / "notes.txt"), "hello");
  ASSERT_TRUE(eventually([&] { return a_.inbox_count() == 1; }, kLimit)) << a_.p->session_log_text();
  const std::string after = a_.p->session_log_text();
  EXPECT_NE(after.find("LAN connected to cccccc via accepted (127.0.0.1:"), std::string::npos) << after;
  EXPECT_NE(after.find("incoming from cccccc (15 bytes) — inbox 1"), std::string::npos) << after;
  EXPECT_NE(after.find("LAN disconnected from cccccc"), std::string::npos) << after;
  tell("quit\n");
  EXPECT_EQ(::pclose(peer), 0);
}

// Two instances on one local network (a network namespace of their own,
// tests/tether/in_netns; skipped elsewhere): they find each other by
// multicast DNS, keep one direct session, and a text push travels over it,
// confirmed by the receiver, without the relay; so do a file and a folder
// selected in the Finder, and a transfer cut off by the receiver's end is
// reported as lost.
TEST_F(TetherTwoMacs, NetnsPairedDevicesOnOneNetworkPushOverTheirDirectSession) {
  if (!std::getenv("QUILLON_NETNS")) GTEST_SKIP() << "runs in a network namespace of its own (ctest -R e2e_tether_lan)";
  std::string fp_a, fp_b;
  pair(fp_a, fp_b, /*lan=*/true);
  auto connected = [&](Mac& m) {
    return until(m, [&](const json& s) {
      return s["lan"].size() == 1 && s["lan"][0]["connected"] == true && s["lan"][0]["rttMs"].is_number();
    });
  };
  ASSERT_TRUE(connected(a_)) << a_.status().dump() << a_.p->session_log_text();
  ASSERT_TRUE(connected(b_)) << b_.status().dump() << b_.p->session_log_text();
  EXPECT_NE(a_.p->session_log_text().find("LAN up: port="), std::string::npos);
  // One connection each way is kept: the one the smaller key id dialed.
  const std::string la = a_.p->session_log_text(), lb = b_.p->session_log_text();
  EXPECT_TRUE(la.find("via dialed") != std::string::npos || lb.find("via dialed") != std::string::npos);

  // With the relay off the text can only travel the direct session.
  a_.update([](json& s) {
    s["tetherPushShortcut"] = "Ctrl+Alt+P";
    s["tetherRelayEnabled"] = false;
  });
  a_.editor_with_selection("over the wire");
  a_.push_shortcut();
  ASSERT_TRUE(eventually([&] { return a_.feedback_shown("→ Travel Mac · 13 chars"); }, kLimit))
      << a_.events_named("action-feedback-pop").dump() << a_.p->session_log_text();
  ASSERT_TRUE(eventually([&] { return b_.inbox_count() == 1; }, kLimit)) << b_.p->session_log_text();
  EXPECT_NE(a_.p->session_log_text().find("pushed 13 bytes to " + fp_b.substr(0, 6) + " via LAN"), std::string::npos);
  EXPECT_EQ(b_.p->session_log_text().find("over the wire"), std::string::npos) << "the text is never logged";

  // Files selected in the Finder: a plain file arrives byte for byte, a
  // folder as "<folder>.zip" holding its files.
  TempDir src, inbox;
  b_.update([&](json& s) { s["tetherFileFolder"] = inbox.path().string(); });
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
  write_file(src.path() / "notes.bin", bytes);
  std::filesystem::create_directories(src.path() / "photos" / "sub");
  write_file(src.path() / "photos" / "a.txt", "alpha");
  write_file(src.path() / "photos" / "sub" / "b.txt", "beta");
  auto finder = a_.p->control("/apps", {{"bundleId", "com.apple.finder"}, {"name", "Finder"}, {"focusedRole", "AXList"}});
  ASSERT_TRUE(finder.contains("pid")) << finder.dump();
  auto push_selection = [&](const std::vector<std::filesystem::path>& paths) {
    json selection = json::array();
    for (const auto& p : paths) selection.push_back(p.string());
    ASSERT_EQ(a_.p->control_status("/finder", {{"selection", selection}}), 200);
    a_.push_shortcut();
  };
  push_selection({src.path() / "notes.bin"});
  ASSERT_TRUE(eventually([&] { return !a_.feedback_starting("→ Travel Mac · notes.bin · ").empty(); }, kLimit))
      << a_.events_named("action-feedback-pop").dump() << a_.p->session_log_text();
  EXPECT_TRUE(read_file(inbox.path() / "notes.bin") == bytes) << "byte-identical";
  push_selection({src.path() / "photos"});
  ASSERT_TRUE(eventually([&] { return !a_.feedback_starting("→ Travel Mac · photos.zip · ").empty(); }, kLimit))
      << a_.events_named("action-feedback-pop").dump() << a_.p->session_log_text();
  const auto zip = inbox.path() / "photos.zip";
  ASSERT_TRUE(std::filesystem::exists(zip));
  const std::string sent_line = "sent 1 file(s), " + std::to_string(std::filesystem::file_size(zip)) + " bytes to ";
  EXPECT_NE(a_.p->session_log_text().find(sent_line + fp_b.substr(0, 6)), std::string::npos) << "as many bytes as A sent";
  const std::string listing = src.path() / "listing.txt";
  const std::string unzip = "/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                            "assert z.testzip() is None; print(\",\".join(z.namelist()), z.read(\"photos/sub/b.txt\").decode())' '" +
                            zip.string() + "' > '" + listing + "'";
  ASSERT_EQ(std::system(unzip.c_str()), 0);
  EXPECT_EQ(read_file(listing), "photos/,photos/a.txt,photos/sub/,photos/sub/b.txt beta\n");
  EXPECT_EQ(b_.p->session_log_text().find("photos"), std::string::npos) << "names are not logged";

  // B stops mid-transfer: A says it lost B.
  {
    auto fd = ::open((src.path() / "big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
  }
  push_selection({src.path() / "big.bin"});
  ASSERT_TRUE(eventually([&] { return b_.p->session_log_text().find("incoming file from " + fp_a.substr(0, 6) + ": 1073741824 bytes") != std::string::npos; }, kLimit))
      << b_.p->session_log_text();
  ::kill(b_.p->pid(), SIGKILL);
  b_.p->wait_exit();
  b_.p.reset();
  ASSERT_TRUE(eventually([&] { return a_.feedback_shown("✗ Lost Travel Mac mid-transfer"); }, kLimit))
      << a_.events_named("action-feedback-pop").dump() << a_.p->session_log_text();
  ASSERT_TRUE(eventually([&] { return a_.p->session_log_text().find("LAN disconnected from " + fp_b.substr(0, 6)) !=
                                      std::string::npos; },
                         kLimit))
      << a_.p->session_log_text();
  EXPECT_EQ(a_.status()["lan"][0]["connected"], false);
}

}  // namespace
}  // namespace quillon::testing

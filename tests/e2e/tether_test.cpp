// Tether between two instances of the program, each with its own data root
// (hence its own device fingerprint) and computer name, signed in to one
// account on one local backend: both announce, each is asked about the
// other, "yes" on both pairs them with each other's device key pinned, and
// switching Tether off withdraws. Without the account's zcrypt key the
// answers cannot be recorded. Once paired, text selected on one device and
// pushed with the push shortcut travels sealed through the backend's relay
// into the other's inbox, and a triple click there types it.
#include <gtest/gtest.h>

#include <memory>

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
  void TearDown() override {
    for (Mac* m : {&a_, &b_}) {
      if (!m->p) continue;
      m->p->control("/exit", {{"code", 0}});
      EXPECT_EQ(m->p->wait_exit(), 0);
    }
  }
  void start(Mac& m, const std::string& computer_name) {
    std::filesystem::create_directories(m.root.path() / "quillex");
    write_file(m.root.path() / "quillex" / "backend.json",
               json{{"url", backend_->url()}, {"anonKey", "anon-e2e"}}.dump());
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
  void pair(std::string& fp_a, std::string& fp_b) {
    start(a_, "Studio Mac");
    start(b_, "Travel Mac");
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
  Mac a_, b_;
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

  // Too long for the relay, and the relay switched off.
  a_.editor_with_selection(std::string(65463, 'x'));
  a_.push_shortcut();
  ASSERT_TRUE(eventually([&] { return a_.feedback_shown("✗ Too long for the relay"); }, kLimit));
  a_.update([](json& s) { s["tetherRelayEnabled"] = false; });
  a_.editor_with_selection("once more");
  a_.push_shortcut();
  ASSERT_TRUE(eventually([&] { return a_.feedback_shown("✗ Travel Mac not on this network"); }, kLimit));
}

}  // namespace
}  // namespace quillon::testing

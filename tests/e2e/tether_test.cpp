// Tether between two instances of the program, each with its own data root
// (hence its own device fingerprint) and computer name, signed in to one
// account on one local backend: both announce, each is asked about the
// other, "yes" on both pairs them with each other's device key pinned, and
// switching Tether off withdraws. Without the account's zcrypt key the
// answers cannot be recorded.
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

}  // namespace
}  // namespace quillon::testing

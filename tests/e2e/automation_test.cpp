// The automations on the real program, signed in against the local backend:
// a chain typing into a host field and giving the pasteboard back, a key
// that aborts a chain's wait, a universal quick-launch app opened and then
// focused, "Run now" of an autorun sequence that runs a chain, and a
// sign-out that runs the auto-logoff and leaves the next account with empty
// automation stores while the first account's come back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "signed_in.h"
#include "support/http_client.h"

using namespace quillon::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

class Automation : public SignedInProgram {
 protected:
  json ok(const std::string& name, const json& args = json::object()) {
    auto r = call(e_, name, args.dump());
    EXPECT_EQ(r.status, 200) << name << ": " << r.body;
    return r.body.empty() ? json() : json::parse(r.body);
  }
  std::vector<json> payloads(const std::string& event) {
    std::vector<json> out;
    for (const auto& ev : json::parse(http_get(p_->control_port(), "/events?after=0").body))
      if (ev["name"] == event) out.push_back(ev["payload"]);
    return out;
  }
  std::vector<std::string> states(const std::string& event) {
    std::vector<std::string> out;
    for (const auto& p : payloads(event)) out.push_back(p["state"]);
    return out;
  }
  bool has_state(const std::string& event, const std::string& state) {
    for (const auto& s : states(event))
      if (s == state) return true;
    return false;
  }
  void add_chain(const std::string& id, json steps) {
    ok("chain_upsert", {{"chain", {{"id", id}, {"name", "Chain " + id}, {"steps", std::move(steps)}}}});
  }
  void sign_in(const std::string& email, const std::string& password) {
    auto r = ok("auth_login", {{"email", email}, {"password", password}});
    ASSERT_EQ(r["success"], true) << r.dump();
  }
};

TEST_F(Automation, AChainTypesIntoTheHostFieldAndGivesThePasteboardBack) {
  update_settings([](json& s) { s["chainsEnabled"] = true; });
  p_->control("/pasteboard", {{"text", "keep"}});
  open_editor("");
  add_chain("hello", json::array({{{"type", "wait"}, {"ms", 100}}, {{"type", "type_text"}, {"text", "hello"}}}));

  ok("chain_run", {{"id", "hello"}});
  ASSERT_TRUE(eventually([&] { return has_state("chain-status", "done"); }, 10s)) << p_->session_log_text();
  EXPECT_TRUE(eventually([&] { return p_->state()["focused"]["text"] == "hello"; })) << p_->state()["focused"].dump();
  EXPECT_TRUE(eventually([&] { return p_->state()["pasteboard"]["text"] == "keep"; })) << p_->state()["pasteboard"].dump();
  EXPECT_EQ(states("chain-status"), (std::vector<std::string>{"running", "running", "done"}));
}

TEST_F(Automation, AKeyPressedDuringAWaitAbortsTheChain) {
  update_settings([](json& s) { s["chainsEnabled"] = true; });
  open_editor("");
  add_chain("slow", json::array({{{"type", "wait"}, {"ms", 5000}}, {{"type", "type_text"}, {"text", "late"}}}));

  const auto started = std::chrono::steady_clock::now();
  ok("chain_run", {{"id", "slow"}});
  ASSERT_TRUE(eventually([&] { return has_state("chain-status", "running"); })) << p_->session_log_text();
  p_->control("/keys", {{"keys", json::array({{{"key", "KeyX"}}})}});
  ASSERT_TRUE(eventually([&] { return has_state("chain-status", "aborted"); }, 10s)) << p_->session_log_text();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4500ms);
  EXPECT_FALSE(has_state("chain-status", "done"));
  EXPECT_EQ(p_->state()["focused"]["text"].get<std::string>().find("late"), std::string::npos);
}

TEST_F(Automation, AUniversalAppOpensItsMatchAndThenFocusesIt) {
  const auto apps = root_.path() / "Applications";
  std::filesystem::create_directories(apps / "Alpha Notes.app");
  std::filesystem::create_directories(apps / "Mail.app");
  p_->control("/host", {{"appFolders", json::array({apps.string()})}});
  auto app = ok("quicklaunch_create_app", {{"name", "Notes"}, {"exePath", ""}, {"matchQuery", "notes"}});
  ASSERT_TRUE(app.contains("id")) << app.dump();
  EXPECT_EQ(ok("quicklaunch_resolve_preview", {{"query", "notes"}})["candidates"][0]["displayName"], "Alpha Notes");

  ok("quicklaunch_launch_app", {{"id", app["id"]}});
  ASSERT_TRUE(eventually([&] { return has_state("quicklaunch-status", "done"); }, 15s)) << p_->session_log_text();
  bool opened = false;
  const json state = p_->state();
  for (const auto& o : state["opened"])
    opened |= o["argv"].size() == 2 && o["argv"][0] == "-a" && o["argv"][1] == (apps / "Alpha Notes.app").string();
  EXPECT_TRUE(opened) << state["opened"].dump();

  ok("quicklaunch_launch_app", {{"id", app["id"]}});
  ASSERT_TRUE(eventually([&] { return has_state("quicklaunch-status", "focused"); }, 15s)) << p_->session_log_text();
  EXPECT_EQ(states("quicklaunch-status"), (std::vector<std::string>{"running", "done", "running", "focused"}));
}

TEST_F(Automation, RunNowRunsTheSequenceAndItsChain) {
  update_settings([](json& s) {
    s["chainsEnabled"] = true;
    s["autorunEnabled"] = true;
  });
  add_chain("c1", json::array({{{"type", "wait"}, {"ms", 100}}}));
  ok("autorun_upsert_sequence",
     {{"sequence", {{"id", "s1"}, {"name", "Morning"}, {"delayMs", 0},
                    {"steps", json::array({{{"type", "run_chain"}, {"chainId", "c1"}}, {{"type", "wait"}, {"ms", 10}}})}}}});

  ok("autorun_run_now", {{"sequenceId", "s1"}});
  ASSERT_TRUE(eventually([&] { return has_state("autorun-status", "done"); }, 15s)) << p_->session_log_text();
  std::vector<std::string> seen;
  for (const auto& p : payloads("autorun-status"))
    seen.push_back(p["state"].get<std::string>() + "@" + p["stepIndex"].dump() + " errors=" + p["errors"].dump());
  EXPECT_EQ(seen, (std::vector<std::string>{"running@0 errors=0", "running@1 errors=0", "done@2 errors=0"}));
  EXPECT_TRUE(has_state("chain-status", "done"));
}

TEST_F(Automation, SignOutRunsTheAutologoffAndTheNextAccountStartsEmpty) {
  update_settings([](json& s) {
    s["chainsEnabled"] = true;
    s["autorunEnabled"] = true;
    s["autologoffEnabled"] = true;
  });
  add_chain("c1", json::array({{{"type", "wait"}, {"ms", 1}}}));
  // An app already running that a sequence brings to the front with "always"
  // is recorded in the launch ledger.
  const auto apps = root_.path() / "Applications";
  std::filesystem::create_directories(apps / "Alpha Notes.app");
  p_->control("/host", {{"appFolders", json::array({apps.string()})}});
  auto app = ok("quicklaunch_create_app", {{"name", "Notes"}, {"exePath", ""}, {"matchQuery", "notes"}});
  ok("quicklaunch_launch_app", {{"id", app["id"]}});
  ASSERT_TRUE(eventually([&] { return has_state("quicklaunch-status", "done"); }, 15s)) << p_->session_log_text();
  ok("autorun_upsert_sequence",
     {{"sequence", {{"id", "s1"}, {"name", "Morning"}, {"delayMs", 0},
                    {"steps", json::array({{{"type", "launch_quicklaunch"}, {"appId", app["id"]}, {"closeOnLogoff", "always"}}})}}}});
  ok("autorun_run_now", {{"sequenceId", "s1"}});
  ASSERT_TRUE(eventually([&] { return has_state("autorun-status", "done"); }, 15s)) << p_->session_log_text();

  ok("auth_logout");
  EXPECT_TRUE(eventually([&] { return p_->session_log_text().find("autologoff (logout): 1 ledger entries") != std::string::npos; }))
      << p_->session_log_text();
  EXPECT_EQ(p_->session_log_text().find("autologoff disabled"), std::string::npos);

  ASSERT_TRUE(backend_->store().add_user("ben@example.com", "pw-ben").ok());
  sign_in("ben@example.com", "pw-ben");
  EXPECT_EQ(ok("chains_get_all"), json::array());
  EXPECT_EQ(ok("quicklaunch_get_all_apps"), json::array());
  EXPECT_EQ(ok("autorun_get_state")["sequences"], json::array());

  // Nothing of the first account was lost: it comes back at its next sign-in.
  ok("auth_logout");
  sign_in(email_, password_);
  EXPECT_EQ(ok("chains_get_all").size(), 1u);
  EXPECT_EQ(ok("quicklaunch_get_all_apps").size(), 1u);
  EXPECT_EQ(ok("autorun_get_state")["sequences"].size(), 1u);
}

}  // namespace

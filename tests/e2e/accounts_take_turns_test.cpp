// Two accounts take turns on one data folder in the running program: A fills
// every per-user store, B signs in and finds none of it in any answer or
// file, and when A signs in again every store answers what A left, byte for
// byte where the program has no command for it. Every entry the program
// leaves in the data folder is an account service's or the device's. A chain of A's still running
// at sign-out types nothing for B, and damaged ownership evidence (the
// marker, a store's stamp) hides nothing from A.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/account_context.h"
#include "lib/user_stores_wiring.h"
#include "local_backend/local_backend.h"
#include "support/http_client.h"
#include "support/http_json.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
using nlohmann::json;

namespace {

// A's marker in every name, so a leak shows wherever it lands.
constexpr const char* kMark = "Annmark";

// Every file of the data folder outside A's own places, recursively.
std::vector<std::filesystem::path> files_outside(const std::filesystem::path& data, const std::string& a_id) {
  std::vector<std::filesystem::path> out;
  for (auto it = std::filesystem::recursive_directory_iterator(data); it != std::filesystem::end(it); ++it) {
    const auto rel = std::filesystem::relative(it->path(), data);
    const std::string first = rel.begin()->string();
    if (first == "accounts" || first == "logs" || (first == "vault" && rel.string().find(a_id) != std::string::npos) ||
        (first == "userfiles" && rel.string().find(a_id) != std::string::npos)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) out.push_back(it->path());
  }
  return out;
}

// The entries of the data folder that no account service declares and the
// device list does not name. A declared file's companions (the temporary
// file of an atomic write, a set-aside or backup copy, a database's journal)
// go with it.
std::vector<std::string> undeclared_entries(const std::filesystem::path& data) {
  quillon::lib::account_services_wire();
  auto declared = [](const std::string& name) { return quillon::account::entry_is_declared(name); };
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (declared(name)) continue;
    bool companion = false;
    for (const char* mark : {".tmp-", ".invalid-", ".pre-", "-wal", "-shm", "-journal"})
      if (auto at = name.find(mark); at != std::string::npos && at > 0 && declared(name.substr(0, at)))
        companion = true;
    if (!companion) out.push_back(name);
  }
  return out;
}

}  // namespace

TEST(AccountsTakeTurns, EveryStoreComesBackToItsAccountAndNoneShowsToTheOther) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  auto ann = (*backend)->store().add_user("ann@example.com", "pw-ann");
  ASSERT_TRUE(ann.ok());
  ASSERT_TRUE((*backend)->store().add_user("ben@example.com", "pw-ben").ok());
  const std::filesystem::path data = root.path() / "quillex";
  std::filesystem::create_directories(data);
  write_file(data / "backend.json", json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());

  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());
  auto ok = [&](const std::string& command, const json& args = json::object()) {
    auto r = call(e, command, args.dump());
    EXPECT_EQ(r.status, 200) << command << ": " << r.body;
    return r.status == 200 ? json_of(r) : json();
  };
  auto sign_in = [&](const char* email, const char* pw) {
    auto r = ok("auth_login", {{"email", email}, {"password", pw}});
    ASSERT_EQ(r["success"], true) << r.dump();
  };
  const std::string mark = kMark;

  // A fills every per-user store.
  sign_in("ann@example.com", "pw-ann");
  const std::string a_id = ann->id;
  ok("create_snippet", {{"snippet", {{"name", mark + " address"}, {"abbreviation", "annaddr"},
                                     {"content", mark + " street"}, {"tags", json::array()}}}});
  ok("create_genius_snippet", {{"snippet", {{"abbreviation", "anng"}, {"title", mark + " form"},
                                            {"template", "Qty $(input:Qty:text)"}, {"tags", json::array()}}}});
  ok("create_template", {{"template", {{"name", mark + " template"}, {"abbreviation", "anntpl"},
                                       {"tags", json::array()}, {"clipboardData", {{"plainText", mark}}}}}});
  ok("create_unprotected_password", {{"data", {{"name", mark + " bank"}, {"abbreviation", "annbk"},
                                               {"password", mark + "-secret"}}}});
  ok("focus_create_profile", {{"name", mark + " focus"}, {"blockedApps", json::array()},
                              {"blockedWebsites", {"annmark.example"}}});
  ok("didivovuv_hotswaps_create",
     {{"hotswap", {{"trigger", mark}, {"pattern", false}, {"swaps", {{{"replacement", mark + " swapped"}}}}}}});
  ok("references_folder_create", {{"folder", {{"name", mark + " papers"}}}});
  ok("monitor_create_profile",
     {{"name", mark + " desk"},
      {"monitors", {{{"devicePath", "display-1"}, {"deviceName", "Built-in"}, {"active", true}}}}});
  json settings = ok("get_settings");
  settings["chords"] = {{{"id", "annmark-chord"}, {"keys", {"j", "k"}},
                         {"action", {{"type", "text"}, {"content", mark}}}, {"label", mark}}};
  settings["keyboardLayers"] = {{{"id", "annmark-layer"}, {"name", mark}, {"triggerKey", "d"},
                                 {"mappings", {{"H", mark}}}}};
  settings["empoweredAltProfiles"] = {{{"id", "annmark-alt"}, {"name", mark}}};
  settings["accountabilityCheckIntervalMins"] = 47;
  settings["tetherFileFolder"] = "annmark-folder";
  ok("update_settings", {{"settings", settings}});
  ASSERT_EQ(call(e, "vault_create", json{{"password", "Ann-Master-1"}}.dump()).body, "null");
  // The automation and note stores, for the walk over the data folder below.
  ok("notes_create", {{"note", {{"title", mark + " note"}, {"content", mark}}}});
  ok("chain_upsert", {{"chain", {{"id", "annmark-chain"}, {"name", mark + " chain"},
                                 {"steps", json::array({{{"type", "wait"}, {"ms", 10}}})}}}});
  ok("quicklaunch_create_app", {{"name", mark + " app"}, {"exePath", ""}, {"matchQuery", "annmark"}});
  ok("autorun_upsert_sequence", {{"sequence", {{"id", "annmark-run"}, {"name", mark + " run"}, {"delayMs", 0},
                                               {"steps", json::array({{{"type", "wait"}, {"ms", 10}}})}}}});
  ok("mouse_gestures_create",
     {{"gesture", {{"name", mark + " gesture"}, {"directions", {"r"}}, {"action", {{"type", "activate_power_user_nav"}}}}}});
  // The re-enrichment cooldown, which no command fills here: as an earlier
  // launch left it.
  // This machine's own settings land in os_settings.json.
  ASSERT_TRUE(std::filesystem::exists(data / "os_settings.json"));
  const json os_settings = json::parse(read_file(data / "os_settings.json"));
  EXPECT_NE(os_settings.dump().find("annmark-folder"), std::string::npos);
  const std::string cooldown = R"({"annmark-paper": 1000})";
  write_file(data / "references_enrich_cooldown.json", cooldown);

  const std::vector<std::string> lists = {
      "get_all_snippets",       "get_all_genius_snippets",    "get_all_templates",      "get_all_unprotected_passwords",
      "focus_get_all_profiles", "didivovuv_hotswaps_get_all", "references_folder_list", "monitor_get_all_profiles"};
  std::map<std::string, json> a_answers;
  for (const auto& command : lists) {
    a_answers[command] = ok(command);
    EXPECT_NE(a_answers[command].dump().find(mark), std::string::npos) << command << " holds A's item";
  }
  json a_settings = ok("get_settings");
  // Whatever A's stores wrote is declared as the account's or the device's.
  EXPECT_EQ(undeclared_entries(data), std::vector<std::string>{});
  ASSERT_EQ(ok("auth_logout"), json());

  // B sees none of it: not in an answer, not in a file.
  sign_in("ben@example.com", "pw-ben");
  for (const auto& command : lists)
    EXPECT_EQ(ok(command).dump().find(mark), std::string::npos) << command;
  json b_settings = ok("get_settings");
  EXPECT_EQ(b_settings.dump().find(mark), std::string::npos);
  EXPECT_NE(b_settings["accountabilityCheckIntervalMins"], 47);
  EXPECT_EQ(ok("vault_get_status")["exists"], false);
  ok("create_snippet", {{"snippet", {{"name", "Ben's note"}, {"abbreviation", "bennote"},
                                     {"content", "Ben's text"}, {"tags", json::array()}}}});
  for (const auto& f : files_outside(data, a_id)) {
    std::string text = read_file(f);
    EXPECT_EQ(text.find(mark), std::string::npos) << f;
    EXPECT_EQ(text.find("annmark"), std::string::npos) << f;
  }
  for (auto it = std::filesystem::recursive_directory_iterator(data / "accounts" / a_id);
       it != std::filesystem::end(it); ++it)
    EXPECT_EQ(std::filesystem::status(it->path()).permissions() & std::filesystem::perms::all,
              it->is_directory() ? std::filesystem::perms::owner_all
                                 : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << it->path();
  ASSERT_EQ(ok("auth_logout"), json());

  // A gets every store back as it was.
  sign_in("ann@example.com", "pw-ann");
  for (const auto& command : lists) EXPECT_EQ(ok(command), a_answers[command]) << command;
  json again = ok("get_settings");
  for (const char* key : {"chords", "keyboardLayers", "empoweredAltProfiles", "accountabilityCheckIntervalMins"})
    EXPECT_EQ(again[key], a_settings[key]) << key;
  EXPECT_EQ(json::parse(read_file(data / "os_settings.json")), os_settings);
  EXPECT_EQ(read_file(data / "references_enrich_cooldown.json"), cooldown);
  EXPECT_EQ(ok("vault_get_status")["exists"], true);
  EXPECT_EQ(ok("get_all_snippets").dump().find("Ben's"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(data / "accounts"));
  EXPECT_FALSE(std::filesystem::exists(data / "accounts" / a_id)) << "A's kept folder is emptied back";
  EXPECT_EQ(undeclared_entries(data), std::vector<std::string>{});

  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}

// A chain still running when its account signs out types nothing into the
// next account's session; and a damaged marker or store stamp never hides an
// account's data from it at its next sign-in.
TEST(AccountsTakeTurns, NothingOfAnAccountActsForTheNextOneAndDamagedEvidenceHidesNothing) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  auto ann = (*backend)->store().add_user("ann@example.com", "pw-ann");
  ASSERT_TRUE(ann.ok());
  auto ben = (*backend)->store().add_user("ben@example.com", "pw-ben");
  ASSERT_TRUE(ben.ok());
  const std::filesystem::path data = root.path() / "quillex";
  std::filesystem::create_directories(data);
  write_file(data / "backend.json", json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());
  const std::string mark = kMark;

  // One launch of the program: `body` gets the endpoint, then the program
  // signs out (so the next launch signs in afresh) and exits.
  auto launch = [&](const std::function<void(Program&, Endpoint&)>& body) {
    Program p(root.path());
    ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
    Endpoint e = endpoint_of(p.main_window_url());
    body(p, e);
    EXPECT_EQ(call(e, "auth_logout", "{}").status, 200);
    EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
    EXPECT_EQ(p.wait_exit(), 0);
  };
  auto ok = [](Endpoint& e, const std::string& command, const json& args = json::object()) {
    auto r = call(e, command, args.dump());
    EXPECT_EQ(r.status, 200) << command << ": " << r.body;
    return r.status == 200 && !r.body.empty() ? json_of(r) : json();
  };
  auto sign_in = [&](Endpoint& e, const char* email, const char* pw) {
    auto r = ok(e, "auth_login", {{"email", email}, {"password", pw}});
    ASSERT_EQ(r["success"], true) << r.dump();
  };
  auto has_mark = [&](Endpoint& e) { return ok(e, "get_all_snippets").dump().find(mark) != std::string::npos; };

  launch([&](Program& p, Endpoint& e) {
    sign_in(e, "ann@example.com", "pw-ann");
    ok(e, "create_snippet", {{"snippet", {{"name", mark + " address"}, {"abbreviation", "annaddr"},
                                          {"content", mark + " street"}, {"tags", json::array()}}}});
    json settings = ok(e, "get_settings");
    settings["chainsEnabled"] = true;
    ok(e, "update_settings", {{"settings", settings}});
    p.control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}, {"text", ""}});
    ok(e, "chain_upsert",
       {{"chain", {{"id", "ann-chain"},
                   {"name", "Ann's chain"},
                   {"steps", json::array({{{"type", "wait"}, {"ms", 2500}},
                                          {{"type", "type_text"}, {"text", "ANN-CHAIN-TEXT"}, {"secret", true}}})}}}});
    ok(e, "chain_run", {{"id", "ann-chain"}});
    auto chain_states = [&] {
      std::string out;
      for (const auto& ev : json::parse(http_get(p.control_port(), "/events?after=0").body))
        if (ev["name"] == "chain-status") out += ev["payload"]["state"].get<std::string>() + " ";
      return out;
    };
    // The account signs out while the chain waits in its first step.
    for (int i = 0; i < 100 && chain_states().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(chain_states(), "running ") << p.session_log_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(ok(e, "auth_logout"), json());
    sign_in(e, "ben@example.com", "pw-ben");
    // Past the moment the chain's wait would have ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(2700));
    EXPECT_EQ(p.state()["focused"]["text"].dump().find("ANN-CHAIN-TEXT"), std::string::npos)
        << p.state()["focused"].dump();
    EXPECT_EQ(chain_states(), "running aborted ");
    EXPECT_FALSE(has_mark(e));
    ASSERT_EQ(ok(e, "auth_logout"), json());
    sign_in(e, "ann@example.com", "pw-ann");
    EXPECT_TRUE(has_mark(e)) << "ann's data came back";
  });

  // A marker shaped like a user id of no account that signed in here.
  write_file(data / "last_user_id.txt", "not-a-user-id");
  launch([&](Program& p, Endpoint& e) {
    sign_in(e, "ann@example.com", "pw-ann");
    EXPECT_TRUE(has_mark(e)) << p.stderr_text();
    EXPECT_EQ(p.stderr_text().find("Clearing local data"), std::string::npos);
  });
  EXPECT_FALSE(std::filesystem::exists(data / "accounts" / "not-a-user-id"));

  // No marker, and one store stamped by no account: the other stores say
  // ann, so it stays.
  std::filesystem::remove(data / "last_user_id.txt");
  auto stamp_snippets = [&](const std::string& stamp) {
    json snippets = json::parse(read_file(data / "snippets.json"));
    snippets["ownerId"] = stamp;
    write_file(data / "snippets.json", snippets.dump());
  };
  stamp_snippets("zzz");
  launch([&](Program& p, Endpoint& e) {
    sign_in(e, "ann@example.com", "pw-ann");
    EXPECT_TRUE(has_mark(e)) << p.stderr_text();
  });
  EXPECT_FALSE(std::filesystem::exists(data / "accounts" / "zzz"));

  // Stamped by the other account that signed in here, the file is that
  // account's: kept for it and never shown to ann, and it comes back to ben.
  std::filesystem::remove(data / "last_user_id.txt");
  stamp_snippets(ben->id);
  launch([&](Program& p, Endpoint& e) {
    sign_in(e, "ann@example.com", "pw-ann");
    EXPECT_FALSE(has_mark(e)) << p.stderr_text();
  });
  ASSERT_TRUE(std::filesystem::exists(data / "accounts" / ben->id / "snippets.json"));
  EXPECT_NE(read_file(data / "accounts" / ben->id / "snippets.json").find(mark), std::string::npos);
  launch([&](Program& p, Endpoint& e) {
    sign_in(e, "ben@example.com", "pw-ben");
    EXPECT_TRUE(has_mark(e)) << p.stderr_text();
  });
}

// The session restored at start takes up only its own account's data: over
// a folder stamped by the other account it keeps that data aside for it and
// brings its own back, and a marker naming the other account (a switch that
// did not finish) never hands the restored account's data to the other one
// at its next sign-in.
TEST(AccountsTakeTurns, ARestoredSessionTakesUpOnlyItsOwnAccountsData) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  auto ann = (*backend)->store().add_user("ann@example.com", "pw-ann");
  ASSERT_TRUE(ann.ok());
  auto ben = (*backend)->store().add_user("ben@example.com", "pw-ben");
  ASSERT_TRUE(ben.ok());
  const std::filesystem::path data = root.path() / "quillex";
  std::filesystem::create_directories(data);
  write_file(data / "backend.json", json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());
  const std::string ann_mark = kMark, ben_mark = "Benmark";

  // One launch that ends without signing out, so the next restores the session.
  auto launch = [&](const std::function<void(Program&, Endpoint&)>& body) {
    Program p(root.path(), {{"ZORVA_SYNC_AUTO", "0"}});
    ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
    Endpoint e = endpoint_of(p.main_window_url());
    body(p, e);
    EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
    EXPECT_EQ(p.wait_exit(), 0);
  };
  auto ok = [](Endpoint& e, const std::string& command, const json& args = json::object()) {
    auto r = call(e, command, args.dump());
    EXPECT_EQ(r.status, 200) << command << ": " << r.body;
    return r.status == 200 && !r.body.empty() ? json_of(r) : json();
  };
  auto sign_in = [&](Endpoint& e, const char* email, const char* pw) {
    auto r = ok(e, "auth_login", {{"email", email}, {"password", pw}});
    ASSERT_EQ(r["success"], true) << r.dump();
  };
  auto add = [&](Endpoint& e, const std::string& mark) {
    ok(e, "create_snippet", {{"snippet", {{"name", mark + " name"}, {"abbreviation", mark + "x"},
                                          {"content", mark + " text"}, {"tags", json::array()}}}});
  };
  // Whose snippets the account signed in now sees.
  auto sees = [&](Endpoint& e, const std::string& own, const std::string& other) {
    const std::string all = ok(e, "get_all_snippets").dump();
    EXPECT_NE(all.find(own), std::string::npos) << all;
    EXPECT_EQ(all.find(other), std::string::npos) << all;
  };
  const std::filesystem::path ben_session = root.path() / "ben-auth.dat";
  // The restored session is in once the folder is its account's.
  auto restored = [&](Program& p, Endpoint& e, const char* email) {
    json status;
    for (int i = 0; i < 200; ++i) {
      status = ok(e, "auth_check");
      if (status["email"] == email) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no session of " << email << ": " << status.dump() << "\n" << p.stderr_text();
  };

  launch([&](Program&, Endpoint& e) {
    sign_in(e, "ben@example.com", "pw-ben");
    add(e, ben_mark);
    std::filesystem::copy_file(data / "auth.dat", ben_session);
    sign_in(e, "ann@example.com", "pw-ann");
    add(e, ann_mark);
    sees(e, ann_mark, ben_mark);
  });

  // Ben's session over ann's data.
  std::filesystem::copy_file(ben_session, data / "auth.dat", std::filesystem::copy_options::overwrite_existing);
  launch([&](Program& p, Endpoint& e) {
    restored(p, e, "ben@example.com");
    sees(e, ben_mark, ann_mark);
    EXPECT_NE(read_file(data / "accounts" / ann->id / "snippets.json").find(ann_mark), std::string::npos);
    sign_in(e, "ann@example.com", "pw-ann");
    sees(e, ann_mark, ben_mark);
  });

  // Ann's session with a marker that names ben.
  ASSERT_EQ(read_file(data / "last_user_id.txt"), ann->id);
  write_file(data / "last_user_id.txt", ben->id);
  launch([&](Program& p, Endpoint& e) {
    restored(p, e, "ann@example.com");
    sees(e, ann_mark, ben_mark);
    EXPECT_EQ(read_file(data / "last_user_id.txt"), ann->id) << "the restored session's account is recorded";
    ASSERT_EQ(ok(e, "auth_logout"), json());
    sign_in(e, "ben@example.com", "pw-ben");
    sees(e, ben_mark, ann_mark);
    sign_in(e, "ann@example.com", "pw-ann");
    sees(e, ann_mark, ben_mark);
  });
}

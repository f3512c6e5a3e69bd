// Signing in as another account clears the previous account's local data out
// of the data folder before anything of the new one is stored, keeping it in
// that account's own folder, and brings it back at that account's next
// sign-in. A damaged marker is no evidence of a switch.
#include <gmock/gmock.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>

#include "account/account_context.h"
#include "account_fixture.h"
#include "auth/account_reactions.h"
#include "auth/auth_file.h"
#include "auth/sign_in.h"
#include "auth/user_switch.h"
#include "core/env.h"
#include "core/strict_json.h"
#include "support/forwarding_env.h"
#include "sync/account_service.h"

namespace quillon::auth::testing {
namespace {

using ::testing::ElementsAre;

class UserSwitchTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    start_backend();
    alice_ = add_user("alice@example.com", "pw-alice");
    bob_ = add_user("bob@example.com", "pw-bob");
    // What the switch keeps is what the account's services declare: sync's
    // own, and a few of the other modules' entries.
    declare_services();
  }
  void TearDown() override {
    account_reactions_set({});
    account::services_clear();  // the steps may hold this test's locals
    AccountTest::TearDown();
  }
  static void declare_services(std::vector<account::Service> more = {}) {
    account::services_clear();
    account::service_register({.name = "legacy_profiles", .folders = {"profiles"}});
    sync::sync_account_wire();
    account::service_register({.name = "notes", .folders = {"notes_assets"}});
    for (auto& s : more) account::service_register(std::move(s));
  }
  core::Result<nlohmann::ordered_json> login(const std::string& email, const std::string& pw) {
    return auth_login(email, pw, std::nullopt);
  }
  // A few of the previous account's store files, a crash leftover and folders.
  void plant_store_files(const std::string& owner) {
    for (const char* name : {"snippets.json", "settings.json", "notes.json", "chains.json", "tombstones.json"})
      write_file(data() / name, nlohmann::json{{"ownerId", owner}}.dump());
    write_file(data() / "snippets.json.tmp-abc123", "half-written");
    std::filesystem::create_directories(data() / "profiles" / "p1");
    write_file(data() / "profiles" / "p1" / "snippets.json", "{}");
    std::filesystem::create_directories(data() / "sync_backups");
    write_file(data() / "sync_backups" / "b.json", "{}");
  }
  std::string alice_, bob_;
};

TEST_F(UserSwitchTest, AnotherAccountKeepsThePreviousAccountsFilesAsideAndTheyComeBack) {
  std::vector<std::string> reloaded;
  // A store's file that no other service lists is kept too, with its companions.
  declare_services({{.name = "settings", .stores = {{"settings.json", [&] { reloaded.push_back("settings"); }}}},
                    {.name = "snippets", .stores = {{"snippets.json", [&] { reloaded.push_back("snippets"); }}}},
                    {.name = "references", .stores = {{"references.db", [] {}}}}});

  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  plant_store_files(alice_);
  write_file(data() / "references.db", "alice's papers");
  write_file(data() / "references.db-wal", "alice's journal");
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());  // same account: nothing moves
  EXPECT_TRUE(std::filesystem::exists(data() / "snippets.json"));
  EXPECT_TRUE(reloaded.empty());

  auto r = login("bob@example.com", "pw-bob");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["userEmail"], "bob@example.com");
  const auto kept = data() / "accounts" / alice_;
  for (const char* name : {"snippets.json", "settings.json", "notes.json", "chains.json", "tombstones.json",
                           "snippets.json.tmp-abc123", "profiles", "sync_backups", "references.db",
                           "references.db-wal"}) {
    EXPECT_FALSE(std::filesystem::exists(data() / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(kept / name)) << name;
  }
  EXPECT_EQ(read_file(kept / "references.db"), "alice's papers");
  EXPECT_EQ(read_file(kept / "profiles" / "p1" / "snippets.json"), "{}");
  auto mode = [](const std::filesystem::path& p) {
    return std::filesystem::status(p).permissions() & std::filesystem::perms::all;
  };
  using std::filesystem::perms;
  EXPECT_EQ(mode(data() / "accounts"), perms::owner_all);
  EXPECT_EQ(mode(kept), perms::owner_all);
  EXPECT_EQ(mode(kept / "profiles"), perms::owner_all);
  EXPECT_EQ(mode(kept / "snippets.json"), perms::owner_read | perms::owner_write);
  EXPECT_EQ(mode(kept / "profiles" / "p1" / "snippets.json"), perms::owner_read | perms::owner_write);
  // Not per-account: the backend address stays.
  EXPECT_TRUE(std::filesystem::exists(data() / "backend.json"));
  // Forgotten in the reverse of their order: the settings last.
  EXPECT_THAT(reloaded, ElementsAre("snippets", "settings"));
  // The new account is recorded.
  EXPECT_EQ(read_file(data() / "last_user_id.txt"), bob_);
  EXPECT_TRUE(std::filesystem::is_directory(data() / "userfiles" / bob_));
  auth_session_clear();
  ASSERT_TRUE(auth_state_load().ok());
  EXPECT_EQ(current_user_id(), bob_);

  // Bob's own file goes aside in turn, and Alice's come back before the
  // stores load.
  write_file(data() / "snippets.json", nlohmann::json{{"ownerId", bob_}}.dump());
  reloaded.clear();
  account::service_register({.name = "snippets", .stores = {{"snippets.json", [&] {
    reloaded.push_back(std::filesystem::exists(data() / "profiles") ? "snippets after the return" : "too early");
  }}}});
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  EXPECT_EQ(reloaded.front(), "snippets after the return");
  const std::string alice_stamp = nlohmann::json{{"ownerId", alice_}}.dump();
  EXPECT_EQ(read_file(data() / "snippets.json"), alice_stamp);
  EXPECT_EQ(read_file(data() / "references.db"), "alice's papers");
  EXPECT_EQ(read_file(data() / "references.db-wal"), "alice's journal");
  EXPECT_EQ(read_file(data() / "profiles" / "p1" / "snippets.json"), "{}");
  EXPECT_FALSE(std::filesystem::exists(kept)) << "its folder is emptied and gone";
  const std::string bob_stamp = nlohmann::json{{"ownerId", bob_}}.dump();
  EXPECT_EQ(read_file(data() / "accounts" / bob_ / "snippets.json"), bob_stamp);
}

// Only accounts that have signed in on this device are evidence of whose
// data the folder holds, and when the evidence disagrees the data stays with
// the account signing in. Alice signs in over each state of the folder.
TEST_F(UserSwitchTest, OnlyAccountsThatSignedInHereAreEvidenceAndDisagreementKeepsTheData) {
  app::session_log_init();
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  ASSERT_TRUE(login("bob@example.com", "pw-bob").ok());  // both have signed in here
  struct Case {
    const char* what;
    std::optional<std::string> marker;
    std::string snippets_owner, others_owner;
    std::optional<std::string> kept_for;  // none: the data stays in place
  };
  const std::vector<Case> cases = {
      {"a marker of no account", "not-a-user-id", alice_, alice_, std::nullopt},
      {"one stamp of no account", std::nullopt, "zzz", alice_, std::nullopt},
      {"only stamps of no account", std::nullopt, "zzz", "someone-else", std::nullopt},
      {"a marker against every stamp", bob_, alice_, alice_, std::nullopt},
      {"every stamp names another account", std::nullopt, bob_, bob_, bob_},
      {"the marker and the stamps agree", bob_, bob_, bob_, bob_},
      {"the marker with no stamps", bob_, "", "", bob_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(data() / "accounts");
    std::filesystem::remove_all(data() / "last_user_id.txt");
    if (c.marker) write_file(data() / "last_user_id.txt", *c.marker);
    auto stamped = [](const std::string& owner, const char* list) {
      nlohmann::json j{{list, {"item"}}};
      if (!owner.empty()) j["ownerId"] = owner;
      return j.dump();
    };
    const std::string snippets = stamped(c.snippets_owner, "snippets");
    write_file(data() / "snippets.json", snippets);
    write_file(data() / "chains.json", stamped(c.others_owner, "chains"));
    write_file(data() / "notes.json", stamped(c.others_owner, "notes"));
    auth_session_clear();
    ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
    if (!c.kept_for) {
      EXPECT_EQ(read_file(data() / "snippets.json"), snippets);
      EXPECT_TRUE(std::filesystem::exists(data() / "chains.json"));
      EXPECT_FALSE(std::filesystem::exists(data() / "accounts")) << "nothing is kept for anyone";
    } else {
      EXPECT_FALSE(std::filesystem::exists(data() / "snippets.json"));
      EXPECT_EQ(read_file(data() / "accounts" / *c.kept_for / "snippets.json"), snippets);
      EXPECT_TRUE(std::filesystem::exists(data() / "accounts" / *c.kept_for / "chains.json"));
    }
    EXPECT_EQ(read_file(data() / "last_user_id.txt"), alice_);
  }
  const std::string log = read_file(*app::session_log_path());
  EXPECT_NE(log.find("last_user_id.txt names not-a-user-id, no account that has signed in on this device"),
            std::string::npos);
  EXPECT_NE(log.find("snippets.json carries the ownerId zzz of no account that has signed in"), std::string::npos);
  EXPECT_NE(log.find("the evidence disagrees; the data stays with " + alice_), std::string::npos);
}

// Whose data the folder holds is what its stamps say; the marker and a
// session restored at start are hints. Over every mix of marker, restored
// session and stamps, each account in turn (the restored one, then the
// other, then the first again) sees no file stamped by the other, gets its
// own kept data back, and nothing planted is lost.
TEST_F(UserSwitchTest, NoAccountSeesTheOthersRecordsWhateverTheMarkerSessionAndStamps) {
  const std::string a = alice_, b = bob_;
  auto other = [&](const std::string& id) { return id == a ? b : a; };
  auto email = [&](const std::string& id) { return id == a ? "alice@example.com" : "bob@example.com"; };
  auto password = [&](const std::string& id) { return id == a ? "pw-alice" : "pw-bob"; };
  auto record = [](const std::string& owner, const std::string& what) {
    return nlohmann::json{{"ownerId", owner}, {"items", {owner + ":" + what}}}.dump();
  };
  struct Stamps {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // (name, text)
  };
  const std::vector<Stamps> stamps = {
      {"stamps A", {{"snippets.json", record(a, "snippets")}, {"genius_snippets.json", record(a, "genius")},
                    {"templates.json", record(a, "templates")}}},
      {"stamps B", {{"snippets.json", record(b, "snippets")}, {"genius_snippets.json", record(b, "genius")},
                    {"templates.json", record(b, "templates")}}},
      {"mixed stamps", {{"snippets.json", record(a, "snippets")}, {"genius_snippets.json", record(b, "genius")},
                        {"templates.json", record(a, "templates")}}},
      {"damaged stamps", {{"snippets.json", "{\"ownerId\": \"" + a + "\", \"items\": [\"cut off"},
                          {"genius_snippets.json", R"({"ownerId": 5, "items": ["genius"]})"},
                          {"templates.json", R"({"ownerId": "no-such-account", "items": ["templates"]})"}}},
  };
  const std::vector<std::pair<const char*, std::optional<std::string>>> markers = {
      {"no marker", std::nullopt}, {"marker A", a}, {"marker B", b}, {"damaged marker", "\xff" + a + "\n"}};
  const std::vector<std::pair<const char*, std::optional<std::string>>> sessions = {
      {"no session", std::nullopt}, {"session A", a}, {"session B", b}};
  // Each account's data kept at an earlier switch; bob's snippets collide
  // with a stamped file of the folder.
  const std::vector<std::pair<std::filesystem::path, std::string>> kept = {
      {std::filesystem::path("accounts") / a / "unprotected_passwords.json", record(a, "kept passwords")},
      {std::filesystem::path("accounts") / b / "unprotected_passwords.json", record(b, "kept passwords")},
      {std::filesystem::path("accounts") / b / "snippets.json", record(b, "kept snippets")},
  };

  auto sees_only_its_own = [&](const std::string& who, const char* when) {
    SCOPED_TRACE(std::string(when) + " " + (who == a ? "A" : "B"));
    for (const auto& e : std::filesystem::directory_iterator(data())) {
      if (!e.is_regular_file()) continue;
      const auto owner = json_owner_id(read_file(e.path()));
      EXPECT_NE(owner, other(who)) << e.path().filename() << " is the other account's";
    }
    const auto passwords = data() / "unprotected_passwords.json";
    ASSERT_TRUE(std::filesystem::exists(passwords)) << "its own kept data is back";
    EXPECT_EQ(json_owner_id(read_file(passwords)), who);
  };
  setenv("ZORVA_SYNC_AUTO", "0", 1);
  for (const auto& [marker_case, marker] : markers)
    for (const auto& [session_case, session] : sessions)
      for (const auto& s : stamps) {
        SCOPED_TRACE(std::string(marker_case) + ", " + session_case + ", " + s.what);
        auth_session_clear();
        account::context_destroy();
        for (const auto& e : std::filesystem::directory_iterator(data()))
          if (e.path().filename() != "backend.json") std::filesystem::remove_all(e.path());
        write_file(data() / "signed_in_accounts.json", nlohmann::json{{"accounts", {a, b}}}.dump());
        std::vector<std::string> planted;
        for (const auto& [name, text] : s.files) {
          write_file(data() / name, text);
          planted.push_back(text);
        }
        write_file(data() / "tombstones.json", "the folder's tombstones");
        planted.push_back("the folder's tombstones");
        for (const auto& [path, text] : kept) {
          std::filesystem::create_directories((data() / path).parent_path());
          write_file(data() / path, text);
          planted.push_back(text);
        }
        if (marker) write_file(data() / "last_user_id.txt", *marker);

        std::string first = b;
        if (session) {
          ASSERT_TRUE(auth_state_save({*session, email(*session), "restored-token", device_fingerprint_compute(),
                                       "2026-12-28T10:00:00+00:00"}).ok());
          auth_session_loading_begin();
          const auto restored = auth_state_load();
          auth_session_loading_end();
          ASSERT_TRUE(restored.ok()) << restored.error();
          ASSERT_EQ(current_user_id(), *session);
          sees_only_its_own(*session, "restored");
          EXPECT_EQ(read_file(data() / "last_user_id.txt"), *session);
          ASSERT_TRUE(sign_out_local_cleanup().ok());
          first = other(*session);
        }
        for (const std::string& who : {first, other(first)}) {
          auto r = login(email(who), password(who));
          ASSERT_TRUE(r.ok()) << r.error();
          sees_only_its_own(who, "signed in");
        }

        std::multiset<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(data()))
          if (e.is_regular_file()) found.insert(read_file(e.path()));
        for (const auto& text : planted) EXPECT_TRUE(found.count(text)) << "lost: " << text;
      }
  unsetenv("ZORVA_SYNC_AUTO");
}

// The account's own kept data comes back at any sign-in where its name is
// free, never over a file of its own; an older copy or a taken name waits,
// and then the sign-in leaves the account's jobs running.
TEST_F(UserSwitchTest, OwnKeptDataComesBackOnlyWhereItsNameIsFree) {
  int stops = 0;
  declare_services({{.name = "jobs", .stop = [&] { ++stops; }}});
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  const auto kept = data() / "accounts" / alice_;
  std::filesystem::create_directories(kept);
  const std::string mine = nlohmann::json{{"ownerId", alice_}, {"templates", {"in use"}}}.dump();
  write_file(data() / "templates.json", mine);
  write_file(kept / "templates.json", "an older copy of the templates");
  write_file(kept / "chains.json.kept-20260102T030405Z", "an older copy of the chains");
  stops = 0;
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  EXPECT_EQ(stops, 0) << "nothing could come back: nothing stopped";
  EXPECT_EQ(read_file(data() / "templates.json"), mine);
  EXPECT_FALSE(std::filesystem::exists(data() / "chains.json.kept-20260102T030405Z"));

  write_file(kept / "notes.json", "alice's kept notes");
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  EXPECT_GT(stops, 0);
  EXPECT_EQ(read_file(data() / "notes.json"), "alice's kept notes");
  EXPECT_EQ(read_file(data() / "templates.json"), mine) << "never over a file of its own";
  EXPECT_EQ(read_file(kept / "templates.json"), "an older copy of the templates");
  EXPECT_EQ(read_file(kept / "chains.json.kept-20260102T030405Z"), "an older copy of the chains");
}

// A session restored over another account's data that cannot be set aside
// is not taken up: start-up goes on signed out, and the data and auth.dat
// stay where they are.
TEST_F(UserSwitchTest, ARestoredSessionOverDataThatCannotMoveIsNotTakenUp) {
  class HeldFile final : public quillon::testing::ForwardingEnv {
   public:
    explicit HeldFile(std::filesystem::path held) : held_(std::move(held)) {}
    core::Status rename(const core::Path& from, const core::Path& to) override {
      if (from == held_) return core::err("Device or resource busy");
      return ForwardingEnv::rename(from, to);
    }

   private:
    std::filesystem::path held_;
  };
  write_file(data() / "signed_in_accounts.json", nlohmann::json{{"accounts", {alice_, bob_}}}.dump());
  const std::string bobs = nlohmann::json{{"ownerId", bob_}, {"snippets", {"bob's"}}}.dump();
  write_file(data() / "snippets.json", bobs);
  ASSERT_TRUE(auth_state_save({alice_, "alice@example.com", "t", device_fingerprint_compute(),
                               "2026-12-28T10:00:00+00:00"}).ok());
  auto env_before = core::env_shared();
  core::set_env(std::make_shared<HeldFile>(data() / "snippets.json"));
  auth_session_loading_begin();
  const auto loaded = auth_state_load();
  auth_session_loading_end();
  core::set_env(env_before);
  ASSERT_FALSE(loaded.ok());
  EXPECT_NE(loaded.error().find("snippets.json"), std::string::npos) << loaded.error();
  EXPECT_FALSE(current_user_id().has_value());
  EXPECT_EQ(read_file(data() / "snippets.json"), bobs);
  EXPECT_TRUE(std::filesystem::exists(data() / "auth.dat"));
}

// The list of accounts that signed in here is a private file of the device:
// a switch leaves it in place, and a folder from before the list seeds it
// from the marker, so the switch away from that account is still seen.
TEST_F(UserSwitchTest, TheDeviceListStaysAtASwitchAndAnOlderFolderIsSeededFromTheMarker) {
  const auto list = data() / "signed_in_accounts.json";
  write_file(data() / "last_user_id.txt", "older-account");
  write_file(data() / "snippets.json", R"({"ownerId":"older-account","snippets":[]})");
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  EXPECT_TRUE(std::filesystem::exists(data() / "accounts" / "older-account" / "snippets.json"));
  ASSERT_TRUE(login("bob@example.com", "pw-bob").ok());
  ASSERT_TRUE(std::filesystem::exists(list)) << "never kept aside with an account's files";
  EXPECT_EQ(nlohmann::json::parse(read_file(list))["accounts"],
            nlohmann::json::array({alice_, bob_, "older-account"}).get<std::set<std::string>>());
  EXPECT_EQ(std::filesystem::status(list).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A damaged list is set aside and seeded again from the marker (bob).
  write_file(list, "{not json");
  write_file(data() / "snippets.json", nlohmann::json{{"ownerId", bob_}}.dump());
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  EXPECT_TRUE(std::filesystem::exists(data() / "accounts" / bob_ / "snippets.json"));
  bool set_aside = false;
  for (const auto& e : std::filesystem::directory_iterator(data()))
    set_aside |= e.path().filename().string().starts_with("signed_in_accounts.json.invalid-");
  EXPECT_TRUE(set_aside);
}

// A user switch keeps the notes' backups and their images with the account.
TEST_F(UserSwitchTest, NotesBackupsAndImagesGoWithTheAccount) {
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  const std::string image = "00112233445566778899aabbccddeeff.zimg";
  write_file(data() / "notes.json.pre-rekey-20260102T030405Z.bak", "alice's notes before the rekey");
  std::filesystem::create_directories(data() / "notes_assets");
  write_file(data() / "notes_assets" / image, "ZIMG alice");
  ASSERT_TRUE(login("bob@example.com", "pw-bob").ok());
  EXPECT_FALSE(std::filesystem::exists(data() / "notes.json.pre-rekey-20260102T030405Z.bak"));
  EXPECT_FALSE(std::filesystem::exists(data() / "notes_assets" / image));
  std::filesystem::create_directories(data() / "notes_assets");  // bob's own, made at his first use
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  EXPECT_EQ(read_file(data() / "notes.json.pre-rekey-20260102T030405Z.bak"), "alice's notes before the rekey");
  EXPECT_EQ(read_file(data() / "notes_assets" / image), "ZIMG alice");
}

// A folder outside the data folder that the previous account's settings name
// (its media folder) is emptied of that account's entries at a switch, and
// they come back at its next sign-in; in a folder of the user's choosing
// only the entries the account owns move, and an entry whose name is taken
// on the way back stays kept, never written over.
TEST_F(UserSwitchTest, TheAccountsFilesInAnOutsideFolderGoAndComeBackWithIt) {
  TempDir outside;
  const auto media = outside.path() / "media";
  const auto chosen = outside.path() / "chosen";
  std::filesystem::create_directories(media / "sub");
  std::filesystem::create_directories(chosen);
  // Whose settings are loaded: only alice's name the two folders.
  bool alice_loaded = true;
  declare_services({{.name = "media", .outside = [&] {
                       std::vector<account::OutsideDecl> out;
                       if (!alice_loaded) return out;
                       out.push_back({media / "", {}});
                       out.push_back({chosen, [](const std::string& n) { return n.ends_with(".pdf"); }});
                       return out;
                     }}});
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  write_file(media / "a1.zimg", "alice 1");
  write_file(media / "a2.zimg", "alice 2");
  write_file(media / "sub" / "t.jpg", "alice's thumbnail");
  write_file(chosen / "paper.pdf", "alice's paper");
  write_file(chosen / "notes.txt", "the user's own file");

  ASSERT_TRUE(login("bob@example.com", "pw-bob").ok());
  alice_loaded = false;
  auto names = [](const std::filesystem::path& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  };
  EXPECT_EQ(names(media), std::set<std::string>{".zorva-kept"});
  EXPECT_EQ(names(chosen), (std::set<std::string>{".zorva-kept", "notes.txt"}));
  EXPECT_EQ(read_file(media / ".zorva-kept" / alice_ / "a1.zimg"), "alice 1");
  EXPECT_TRUE(std::filesystem::exists(data() / "accounts" / alice_ / "outside_folders.json"));
  // Meanwhile a file of the same name lands in the media folder, and one
  // in a folder of the same name.
  write_file(media / "a2.zimg", "bob's");
  std::filesystem::create_directories(media / "sub");
  write_file(media / "sub" / "b.jpg", "bob's thumbnail");

  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  alice_loaded = true;
  EXPECT_EQ(read_file(media / "a1.zimg"), "alice 1");
  EXPECT_EQ(read_file(media / "a2.zimg"), "bob's");
  EXPECT_EQ(read_file(media / "sub" / "t.jpg"), "alice's thumbnail");
  EXPECT_EQ(read_file(media / "sub" / "b.jpg"), "bob's thumbnail");
  EXPECT_EQ(read_file(chosen / "paper.pdf"), "alice's paper");
  EXPECT_EQ(names(chosen), (std::set<std::string>{"paper.pdf", "notes.txt"}));
  EXPECT_EQ(read_file(media / ".zorva-kept" / alice_ / "a2.zimg"), "alice 2");
  EXPECT_TRUE(std::filesystem::exists(data() / "accounts" / alice_ / "outside_folders.json"));

  // Once the name is free again, alice's next return brings the rest back.
  std::filesystem::remove(media / "a2.zimg");
  ASSERT_TRUE(login("bob@example.com", "pw-bob").ok());
  alice_loaded = false;
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  EXPECT_EQ(read_file(media / "a2.zimg"), "alice 2");
  EXPECT_FALSE(std::filesystem::exists(media / ".zorva-kept"));
  EXPECT_FALSE(std::filesystem::exists(data() / "accounts" / alice_));
}

// Every free name for a kept copy being taken ends the search with a
// failure (the sign-in is refused and the file stays), never a loop.
TEST_F(UserSwitchTest, AKeptNameSearchEndsWhenEveryNameIsTaken) {
  class EveryKeptNameTaken final : public quillon::testing::ForwardingEnv {
   public:
    explicit EveryKeptNameTaken(std::filesystem::path kept) : kept_(std::move(kept)) {}
    core::Result<core::FileInfo> stat(const core::Path& p) override {
      if (p.parent_path() != kept_ || !p.filename().string().starts_with("templates.json"))
        return ForwardingEnv::stat(p);
      core::FileInfo taken;
      taken.exists = true;
      return taken;
    }

   private:
    std::filesystem::path kept_;
  };
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  write_file(data() / "templates.json", nlohmann::json{{"ownerId", alice_}}.dump());
  auto env_before = core::env_shared();
  core::set_env(std::make_shared<EveryKeptNameTaken>(data() / "accounts" / alice_));
  auth_session_clear();
  auto r = login("bob@example.com", "pw-bob");
  core::set_env(env_before);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("(templates.json)"), std::string::npos) << r.error();
  EXPECT_TRUE(std::filesystem::exists(data() / "templates.json"));
}

// The account's jobs stop before anything else of a sign-out or a switch,
// and before any store loads the next account's files.
TEST_F(UserSwitchTest, TheAccountsJobsStopFirst) {
  std::vector<std::string> order;
  AccountReactions r;
  r.sign_out = {{"sign_out", [&] { order.push_back("sign_out"); }}};
  r.user_switch = {{"user_switch", [&] { order.push_back("user_switch"); }}};
  account_reactions_set(r);
  declare_services({{.name = "jobs", .stop = [&] { order.push_back("jobs"); }},
                    {.name = "snippets", .stores = {{"snippets.json", [&] { order.push_back("stores"); }}}}});
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  order.clear();
  ASSERT_TRUE(auth_logout());
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "jobs");
  EXPECT_EQ(std::count(order.begin(), order.end(), "sign_out"), 1);
  order.clear();
  ASSERT_TRUE(login("bob@example.com", "pw-bob").ok());
  EXPECT_THAT(order, ElementsAre("jobs", "user_switch", "stores"));
}

TEST_F(UserSwitchTest, SameMarkerWithAForeignStampKeepsTheFiles) {
  write_file(data() / "last_user_id.txt", alice_);
  write_file(data() / "chains.json", R"({"ownerId":"someone-else","chains":[]})");
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  EXPECT_TRUE(std::filesystem::exists(data() / "chains.json"));
}

// An empty, unreadable or meaningless marker is no marker: the owner stamps
// decide, so the same account's next sign-in keeps its data, and another
// account's stamps still make it a switch.
TEST_F(UserSwitchTest, ADamagedMarkerIsNoMarker) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> damage;
  };
  const Case cases[] = {
      {"empty", [](const std::filesystem::path& p) { write_file(p, ""); }},
      {"other text", [](const std::filesystem::path& p) { write_file(p, "any text at all\n"); }},
      {"not text", [](const std::filesystem::path& p) { write_file(p, std::string("\xff\0\xfe", 3)); }},
      {"unreadable", [](const std::filesystem::path& p) { std::filesystem::create_directories(p / "x"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto marker = data() / "last_user_id.txt";
    std::filesystem::remove_all(marker);
    const std::string mine = nlohmann::json{{"ownerId", alice_}, {"snippets", {"mine"}}}.dump();
    write_file(data() / "snippets.json", mine);
    c.damage(marker);
    ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
    EXPECT_EQ(read_file(data() / "snippets.json"), mine) << "the same account keeps its data";
    EXPECT_FALSE(std::filesystem::exists(data() / "accounts" / alice_));
    if (!std::filesystem::is_directory(marker)) {
      EXPECT_EQ(read_file(marker), alice_);
    }

    std::filesystem::remove_all(marker);
    c.damage(marker);
    ASSERT_TRUE(login("bob@example.com", "pw-bob").ok());
    EXPECT_FALSE(std::filesystem::exists(data() / "snippets.json")) << "alice's stamp makes it a switch";
    EXPECT_TRUE(std::filesystem::exists(data() / "accounts" / alice_ / "snippets.json"));
    std::filesystem::remove_all(data() / "accounts");
  }
}

TEST_F(UserSwitchTest, AFileThatCannotBeMovedStaysAndRefusesTheSignIn) {
  // The environment refuses to move templates.json, as a file held open on
  // some systems would.
  class HeldFile final : public quillon::testing::ForwardingEnv {
   public:
    explicit HeldFile(std::filesystem::path held) : held_(std::move(held)) {}
    core::Status rename(const core::Path& from, const core::Path& to) override {
      if (from == held_ && held) return core::err("Device or resource busy");
      return ForwardingEnv::rename(from, to);
    }
    std::atomic<bool> held{true};

   private:
    std::filesystem::path held_;
  };
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  plant_store_files(alice_);
  write_file(data() / "templates.json", nlohmann::json{{"ownerId", alice_}}.dump());
  auto env = std::make_shared<HeldFile>(data() / "templates.json");
  auto env_before = core::env_shared();
  core::set_env(env);
  auth_session_clear();
  auto r = login("bob@example.com", "pw-bob");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "Could not remove the previous account's data from this device (templates.json). Close anything that "
            "might be holding those files open (antivirus, a file-sync client), then log in again.");
  EXPECT_FALSE(auth_session_get().has_value());
  EXPECT_EQ(read_file(data() / "last_user_id.txt"), alice_);
  EXPECT_TRUE(std::filesystem::exists(data() / "templates.json")) << "what cannot move is never deleted";
  EXPECT_TRUE(std::filesystem::exists(data() / "accounts" / alice_ / "snippets.json"));

  // Once it is released the next attempt is again a switch and completes.
  env->held = false;
  auto again = login("bob@example.com", "pw-bob");
  core::set_env(env_before);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(current_user_id(), bob_);
  EXPECT_TRUE(std::filesystem::exists(data() / "accounts" / alice_ / "templates.json"));
}

TEST_F(UserSwitchTest, ATemporaryFileThatAWriteFinishesMeanwhileIsNoFailure) {
  // A write of templates.json ends while the switch keeps its files: the
  // temporary file becomes templates.json again before it can be moved.
  class WriteEndsFirst final : public quillon::testing::ForwardingEnv {
   public:
    explicit WriteEndsFirst(std::filesystem::path tmp, std::filesystem::path file)
        : tmp_(std::move(tmp)), file_(std::move(file)) {}
    core::Status rename(const core::Path& from, const core::Path& to) override {
      if (from == tmp_) {
        if (auto st = ForwardingEnv::rename(tmp_, file_); !st) return st;
        return core::err("No such file or directory");
      }
      return ForwardingEnv::rename(from, to);
    }

   private:
    std::filesystem::path tmp_, file_;
  };
  ASSERT_TRUE(login("alice@example.com", "pw-alice").ok());
  plant_store_files(alice_);
  write_file(data() / "templates.json", nlohmann::json{{"ownerId", alice_}}.dump());
  write_file(data() / "templates.json.tmp-1", nlohmann::json{{"ownerId", alice_}, {"late", true}}.dump());
  // An earlier switch kept a copy already: both new copies get names of their own.
  std::filesystem::create_directories(data() / "accounts" / alice_);
  write_file(data() / "accounts" / alice_ / "templates.json", "{}");
  auto env_before = core::env_shared();
  core::set_env(std::make_shared<WriteEndsFirst>(data() / "templates.json.tmp-1", data() / "templates.json"));
  auth_session_clear();
  auto r = login("bob@example.com", "pw-bob");
  core::set_env(env_before);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(current_user_id(), bob_);
  EXPECT_FALSE(std::filesystem::exists(data() / "templates.json")) << "the late copy is alice's, not bob's";
  size_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data() / "accounts" / alice_))
    if (entry.path().filename().string().starts_with("templates.json")) ++kept;
  EXPECT_EQ(kept, 3u) << "every copy of alice's templates is kept";
}

TEST(JsonOwnerId, OnlyATopLevelString) {
  EXPECT_EQ(json_owner_id(R"({"ownerId":"u1","x":1})"), "u1");
  EXPECT_FALSE(json_owner_id("not json").has_value());
  EXPECT_FALSE(json_owner_id(R"(["ownerId"])").has_value());
  EXPECT_FALSE(json_owner_id(R"({"ownerId":5})").has_value());
  EXPECT_FALSE(json_owner_id(R"({"inner":{"ownerId":"u1"}})").has_value());
  // The answer of the value form, which sorts and dedupes every object and
  // stops past 127 nested containers.
  auto value_form = [](std::string_view text) -> std::optional<std::string> {
    auto v = core::parse_json(text, core::JsonForm::Value);
    if (!v || !v->is_object()) return std::nullopt;
    const core::JsonValue* owner = v->find("ownerId");
    if (!owner || !owner->is_string()) return std::nullopt;
    return owner->text;
  };
  auto nested = [](int containers) {
    return R"({"ownerId":"u1","x":)" + std::string(containers - 1, '[') + std::string(containers - 1, ']') + "}";
  };
  const std::string cases[] = {
      R"({"ownerId":"u1","ownerId":"u2"})", R"({"ownerId":"u1","ownerId":null})", R"({"b":1,"ownerId":"u1","a":2})",
      nested(127), nested(128), nested(200), R"({"ownerId":"u1",})", R"( {"ownerId":"u1"} x)", "\"u1\"", "{}",
  };
  for (const auto& c : cases) EXPECT_EQ(json_owner_id(c), value_form(c)) << c;
  EXPECT_EQ(json_owner_id(nested(127)), "u1");
  EXPECT_FALSE(json_owner_id(nested(128)).has_value());
}

// The one-pass read answers what reading the whole file into its text-form
// tree answers, wherever the id stands and however the rest is damaged.
TEST(JsonOwnerId, AnswersAsTheTreeRead) {
  auto tree_read = [](std::string_view text) -> std::optional<std::string> {
    auto v = core::parse_json(text, core::JsonForm::Text);
    if (!v || v->max_depth >= core::kJsonNestingBudget || !v->is_object()) return std::nullopt;
    const core::JsonValue* owner = v->find("ownerId");
    if (!owner || !owner->is_string()) return std::nullopt;
    return owner->text;
  };
  const std::string record = R"({"id":"s1","ownerId":"inner","text":"caf\u00e9 \ud83d\ude00 Ã©","n":-0.5e3})";
  const std::string deep = std::string(126, '[') + std::string(126, ']');
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"first", R"({"ownerId":"u1","snippets":[)" + record + "]}"},
      {"last", R"({"snippets":[)" + record + R"(],"settings":{"a":[1,2,{"b":null}]},"ownerId":"u1"})"},
      {"absent", R"({"snippets":[)" + record + "]}"},
      {"only in a record", R"({"snippets":[)" + record + R"(],"folders":[{"ownerId":"u9"}]})"},
      {"escaped in the key and the value", R"({"owner\u0049d":"u\u0031\n"})"},
      {"repeated, the last a string", R"({"ownerId":null,"ownerId":"u2"})"},
      {"repeated, the last not a string", R"({"ownerId":"u1","ownerId":{"id":"u2"}})"},
      {"whitespace around", " \t\r\n{ \"ownerId\" : \"u1\" } \n"},
      {"cut off after the id", R"({"ownerId":"u1","snippets":[{"id":"s1")"},
      {"trailing comma after the id", R"({"ownerId":"u1",})"},
      {"trailing characters", R"({"ownerId":"u1"} {})"},
      {"invalid escape later", R"({"ownerId":"u1","x":"\q"})"},
      {"lone surrogate later", R"({"ownerId":"u1","x":"\udc00"})"},
      {"bad UTF-8 later", "{\"ownerId\":\"u1\",\"x\":\"\xc3(\"}"},
      {"bad UTF-8 in the id", "{\"ownerId\":\"u\xff\"}"},
      {"control character later", "{\"ownerId\":\"u1\",\"x\":\"a\tb\"}"},
      {"number out of range later", R"({"ownerId":"u1","x":1e999})"},
      {"a long integer later", R"({"ownerId":"u1","x":123456789012345678901234567890})"},
      {"a leading zero later", R"({"ownerId":"u1","x":012})"},
      {"nested 127 deep", R"({"ownerId":"u1","x":)" + deep + "}"},
      {"nested 128 deep", R"({"ownerId":"u1","x":[)" + deep + "]}"},
      {"not an object", R"(["ownerId","u1"])"},
      {"empty", ""},
  };
  for (const auto& [what, text] : cases) EXPECT_EQ(json_owner_id(text), tree_read(text)) << what;
  EXPECT_EQ(json_owner_id(cases[0].second), "u1");
  EXPECT_EQ(json_owner_id(cases[1].second), "u1");
  EXPECT_FALSE(json_owner_id(cases[3].second).has_value());
  EXPECT_EQ(json_owner_id(cases[4].second), "u1\n");
}

}  // namespace
}  // namespace quillon::auth::testing

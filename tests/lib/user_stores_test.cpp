// The account's services at sign-out and user switch, through the wiring: one
// account's snippets, templates and lists never reach the next account, and
// a switch keeps exactly the files the services declare.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "../auth/account_fixture.h"
#include "account/account_context.h"
#include "app/user_store_registry.h"
#include "auth/sign_in.h"
#include "auth/user_switch.h"
#include "lib/user_stores_wiring.h"
#include "notes/images.h"
#include "parser/parser_commands.h"
#include "references/storage/storage_dir.h"
#include "settings/list_stores/chords_store.h"
#include "settings/store/settings_store.h"
#include "snippets/snippet_store.h"
#include "templates/template_store.h"
#include "typing_feedback/musical_notes.h"
#include "typing_feedback/time_saved.h"

namespace quillon::lib {
namespace {

class UserStores : public auth::testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    forget();
    account_services_wire();
    start_backend();
    add_user("a@example.com", "pw-a");
    add_user("b@example.com", "pw-b");
  }
  void TearDown() override {
    forget();
    AccountTest::TearDown();
  }
  static void forget() {
    snippets::snippets_store_reset();
    templates::templates_store_reset();
    settings::chords_store_reset();
    settings::settings_store_reset_for_testing();
  }
  static void sign_in(const std::string& email, const std::string& pw) {
    auto r = auth::auth_login(email, pw, std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_TRUE((*r)["success"].get<bool>()) << r->dump();
  }
  static void create_a_items() {
    auto g = snippets::snippets_write();
    snippets::Snippet s;
    s.id = "a-snippet";
    s.abbreviation = ";a";
    g->data().snippets.push_back(s);
    ASSERT_TRUE(snippets::snippets_save(std::move(*g)));
    templates::TemplateCreate t;
    t.name = "A's template";
    ASSERT_TRUE(templates::template_create(t).ok());
    settings::Chord c;
    c.id = "a-chord";
    c.keys = {"a", "b"};
    ASSERT_TRUE(settings::chords_upsert(c));
  }
};

TEST_F(UserStores, NothingOfTheFirstAccountReachesTheNextOne) {
  sign_in("a@example.com", "pw-a");
  create_a_items();
  ASSERT_EQ(snippets::snippets_snapshot()->size(), 1u);

  ASSERT_TRUE(auth::sign_out_local_cleanup());
  sign_in("b@example.com", "pw-b");

  EXPECT_TRUE(snippets::snippets_snapshot()->empty());
  EXPECT_TRUE(templates::templates_snapshot()->empty());
  EXPECT_TRUE(settings::chords_snapshot().empty());
  // B's first save writes B's data only.
  templates::TemplateCreate t;
  t.name = "B's template";
  ASSERT_TRUE(templates::template_create(t).ok());
  auto b_snippets = snippets::snippets_write();
  ASSERT_TRUE(snippets::snippets_save(std::move(*b_snippets)));
  for (const char* f : {"snippets.json", "templates.json"}) {
    std::string text = quillon::testing::read_file(data() / f);
    EXPECT_EQ(text.find("a-snippet"), std::string::npos) << f;
    EXPECT_EQ(text.find("A's template"), std::string::npos) << f;
  }
}

// A, B, A on one data folder: B sees none of A's items, and A gets every one
// of them back (B's own wait in B's kept folder).
TEST_F(UserStores, TheFirstAccountGetsItsDataBackAfterAnother) {
  sign_in("a@example.com", "pw-a");
  create_a_items();
  ASSERT_TRUE(auth::sign_out_local_cleanup());
  sign_in("b@example.com", "pw-b");
  EXPECT_TRUE(snippets::snippets_snapshot()->empty());
  templates::TemplateCreate t;
  t.name = "B's template";
  ASSERT_TRUE(templates::template_create(t).ok());
  ASSERT_TRUE(auth::sign_out_local_cleanup());

  sign_in("a@example.com", "pw-a");
  ASSERT_EQ(snippets::snippets_snapshot()->size(), 1u);
  EXPECT_EQ(snippets::snippets_snapshot()->front().id, "a-snippet");
  ASSERT_EQ(templates::templates_snapshot()->size(), 1u);
  EXPECT_EQ(templates::templates_snapshot()->front().name, "A's template");
  ASSERT_EQ(settings::chords_snapshot().size(), 1u);
  EXPECT_EQ(settings::chords_snapshot().front().id, "a-chord");
  EXPECT_EQ(quillon::testing::read_file(data() / "templates.json").find("B's template"), std::string::npos);
}

// The seconds an account's expansions saved go to that account's settings,
// also the ones not handed over yet when it signs out; the next account is
// credited with its own alone.
TEST_F(UserStores, TheTimeSavedIsCreditedToTheAccountThatEarnedIt) {
  using namespace typing_feedback;
  auto stored = [] {
    feedback_threads().wait_idle();
    auto s = settings::settings_current();
    EXPECT_TRUE(s.ok());
    return s.ok() ? s->totalTimeSavedSeconds : -1.0;
  };
  sign_in("a@example.com", "pw-a");
  // Four of 60 s each: fewer than a batch, still pending at the sign-out.
  for (int i = 0; i < 4; ++i) time_saved_record(3, 203, "Snippet", "sig");
  ASSERT_TRUE(auth::sign_out_local_cleanup());
  sign_in("b@example.com", "pw-b");
  EXPECT_EQ(get_time_saved_stats().text.find("\"expansion_count\":4"), std::string::npos);
  // Five of 6 s each: one batch of B's own.
  for (int i = 0; i < 5; ++i) time_saved_record(0, 20, "Snippet", "b");
  EXPECT_DOUBLE_EQ(stored(), 30);
  ASSERT_TRUE(auth::sign_out_local_cleanup());
  sign_in("a@example.com", "pw-a");
  EXPECT_DOUBLE_EQ(stored(), 240);
}

// With a media folder, an account's note images and PDFs live outside the
// data folder: the next account, pointed at the same folder, finds none of
// them, and they are all back at the first account's next sign-in.
TEST_F(UserStores, TheMediaFolderShowsEachAccountItsOwnFilesAlone) {
  quillon::testing::TempDir outside;
  const std::string media = (outside.path() / "media").string();
  auto use_media = [&] {
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok());
    s->mediaStoragePath = media;
    ASSERT_TRUE(settings::settings_commit(std::move(*s)));
  };
  auto files = [](const std::filesystem::path& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.is_regular_file()) out.insert(e.path().filename().string());
    return out;
  };
  const std::string image = "00112233445566778899aabbccddeeff.zimg";
  const std::string pdf = std::string(64, 'a') + ".pdf";
  sign_in("a@example.com", "pw-a");
  use_media();
  ASSERT_EQ(notes::notes_images_dir(), outside.path() / "media" / "notes-images");
  quillon::testing::write_file(notes::notes_images_dir() / image, "A's image");
  quillon::testing::write_file(references::references_storage_dir() / pdf, "A's paper");
  ASSERT_TRUE(auth::sign_out_local_cleanup());

  sign_in("b@example.com", "pw-b");
  use_media();
  EXPECT_EQ(files(notes::notes_images_dir()), std::set<std::string>{});
  EXPECT_EQ(files(references::references_storage_dir()), std::set<std::string>{});
  quillon::testing::write_file(notes::notes_images_dir() / "ffeeddccbbaa99887766554433221100.zimg", "B's image");
  ASSERT_TRUE(auth::sign_out_local_cleanup());

  sign_in("a@example.com", "pw-a");
  EXPECT_EQ(files(notes::notes_images_dir()), std::set<std::string>{image});
  EXPECT_EQ(quillon::testing::read_file(notes::notes_images_dir() / image), "A's image");
  EXPECT_EQ(quillon::testing::read_file(references::references_storage_dir() / pdf), "A's paper");
}

// The report templates an account saved go with it, from the folder and
// from the loaded cache alike.
TEST_F(UserStores, AnAccountsReportTemplatesShowToItAlone) {
  auto snippets = [] {
    std::vector<std::string> out;
    auto list = parser::report_template_cache_get();
    EXPECT_TRUE(list.ok());
    if (list.ok())
      for (const auto& t : *list) out.push_back(t.snippet);
    return out;
  };
  auto has = [](const std::vector<std::string>& list, const char* snippet) {
    return std::find(list.begin(), list.end(), snippet) != list.end();
  };
  parser::report_template_cache_clear();
  sign_in("a@example.com", "pw-a");
  parser::ReportTemplate t;
  t.snippet = "a-report";
  t.name = "A's report";
  ASSERT_TRUE(parser::cmd_save_report_template(t));
  ASSERT_TRUE(has(snippets(), "a-report"));
  ASSERT_TRUE(auth::sign_out_local_cleanup());

  sign_in("b@example.com", "pw-b");
  EXPECT_FALSE(has(snippets(), "a-report"));
  EXPECT_FALSE(parser::cmd_get_report_template("a-report").ok());
  ASSERT_TRUE(auth::sign_out_local_cleanup());

  sign_in("a@example.com", "pw-a");
  EXPECT_TRUE(has(snippets(), "a-report"));
}

TEST_F(UserStores, SignInAgainAsTheSameAccountKeepsItsData) {
  sign_in("a@example.com", "pw-a");
  create_a_items();
  ASSERT_TRUE(auth::sign_out_local_cleanup());
  sign_in("a@example.com", "pw-a");
  EXPECT_EQ(snippets::snippets_snapshot()->size(), 1u);
  EXPECT_EQ(templates::templates_snapshot()->size(), 1u);
}

TEST_F(UserStores, StartUpCheckNamesEveryStoreNoServiceNames) {
  sign_in("a@example.com", "pw-a");
  create_a_items();  // the snippets, templates and chords stores declare themselves
  app::session_log_init();
  EXPECT_TRUE(user_stores_check().empty());
  // The templates' service left out: its store is named, and nothing else.
  auto services = account::services_in_build_order();
  account::services_clear();
  for (auto& s : services)
    if (s.name != "templates") account::service_register(std::move(s));
  EXPECT_EQ(user_stores_check(), std::vector<std::string>{"templates.json"});
  // A store created after the check that no service names is reported at once.
  app::user_store_declare("later_store.json");
  std::string log = quillon::testing::read_file(*app::session_log_path());
  EXPECT_NE(log.find("ERROR [pid="), std::string::npos);
  EXPECT_NE(log.find("per-user store templates.json is not registered for sign-out and user switch"),
            std::string::npos);
  EXPECT_NE(log.find("per-user store later_store.json is not registered"), std::string::npos);
  account_services_wire();
}

// What a user switch keeps, and in which order, comes from the services'
// declarations: the synced files, the other per-account files, the stores'
// files no service lists as a file, then the folders.
TEST(AccountServices, TheDeclaredFilesAreTheOnesASwitchAlwaysKept) {
  account_services_wire();
  EXPECT_EQ(auth::kept_file_names(),
            (std::vector<std::string>{
                "snippets.json", "genius_snippets.json", "unprotected_passwords.json", "templates.json",
                "settings.json", "workspace_profiles.json", "quicklaunch_apps.json", "monitor_profiles.json",
                "focus_profiles.json", "mouse_menu.json", "notes.json", "empowered_alt_profiles.json",
                "keyboard_layers.json", "chords.json", "didivovuv_hotswaps.json", "chains.json", "autorun.json",
                "mouse_gestures.json", "os_settings.json", "references_papers.json", "references_folders.json",
                "tombstones.json", "sync_state.json", "sync_cache.json", "settings_sync_base.json",
                "settings_sync_base.copy.json", "settings_sync_key_times.json", "holy_snippets.json",
                "pending_changes.json", "accountability_log.json", "remember_screenshot.png",
                "remember_screenshot_meta.json",
                "autorun_ledger.json", "notes_images_sync.json", "unprotected_seal_rollout.json", "zc_rollout.json",
                "tether_pairs.zc", "tether_identity.zc", "quicklaunch_query_cache.json", "prettify_boxes.json",
                "profiles.json", "references.db", "references_enrich_cooldown.json", "pairs.zc"}));
  EXPECT_EQ(auth::per_account_folders(),
            (std::vector<std::string>{"profiles", "sync_backups", "papers", "references_drops", "notes_assets", "templates"}));
  EXPECT_EQ(auth::owner_stamped_files(),
            (std::vector<std::string>{
                "snippets.json", "genius_snippets.json", "unprotected_passwords.json", "templates.json",
                "settings.json", "workspace_profiles.json", "quicklaunch_apps.json", "monitor_profiles.json",
                "focus_profiles.json", "mouse_menu.json", "notes.json", "empowered_alt_profiles.json",
                "keyboard_layers.json", "chords.json", "didivovuv_hotswaps.json", "chains.json", "autorun.json",
                "mouse_gestures.json", "os_settings.json"}));
  // Every per-user store's file is kept, and nothing is both the account's
  // and the device's.
  const auto kept = auth::kept_file_names();
  for (const auto& store : required_user_stores())
    EXPECT_NE(std::find(kept.begin(), kept.end(), store), kept.end()) << store;
  for (const auto& entry : account::device_entries()) {
    EXPECT_EQ(std::find(kept.begin(), kept.end(), entry), kept.end()) << entry;
    const auto folders = auth::per_account_folders();
    EXPECT_EQ(std::find(folders.begin(), folders.end(), entry), folders.end()) << entry;
  }
}

// The account's jobs stop first, the starters before what they start: the
// media folder's move before the library's runs, the autorun (so it starts
// no chain meanwhile), the chains, quick launch's pending logins, the login
// player, the check-in answer being written; then the pasteboard restores
// the deliveries left run, and what they could still credit (the time saved)
// goes into the account's settings. At the
// context's end the settings reload last, once every other store reads the
// next account's files.
TEST(AccountServices, JobsStopStartersFirstAndTheSettingsReloadLast) {
  account_services_wire();
  std::vector<std::string> stopped, forgotten;
  std::vector<account::Service> recorded;
  for (auto s : account::services_in_build_order()) {
    if (s.stop) s.stop = [&stopped, name = s.name] { stopped.push_back(name); };
    for (auto& st : s.stores) st.reset = [&forgotten, file = st.file] { forgotten.push_back(file); };
    s.destroy = nullptr;
    recorded.push_back(std::move(s));
  }
  account::services_clear();
  for (auto& s : recorded) account::service_register(std::move(s));
  account::context_stop();
  account::context_destroy();
  EXPECT_EQ(stopped, (std::vector<std::string>{"media_storage", "references", "autorun", "chains", "quicklaunch", "autologin", "accountability", "expansion_delivery", "time_saved"}));
  ASSERT_GE(forgotten.size(), 2u);
  EXPECT_EQ(forgotten[forgotten.size() - 2], "os_settings.json");
  EXPECT_EQ(forgotten.back(), "settings.json");
  account_services_wire();
  EXPECT_EQ(account_services_missing(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillon::lib
